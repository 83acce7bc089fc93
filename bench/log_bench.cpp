// The log hook under load: error lines whose messages were all reported once already, so every
// line goes through the type test, the de-duplication lock and the set lookup and is dropped;
// against the bare log event with one empty listener (the peer), on one thread and on four.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/global.h"
#include "base/loom.h"
#include "bench_ratio.h"
#include "log/logger.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace {

constexpr int kDistinct = 64;
constexpr int kThreads = 4;

std::vector<std::string> Messages() {
  std::vector<std::string> out;
  for (int i = 0; i < kDistinct; ++i)
    out.push_back("TypeError: cannot read property 'x' of undefined at frame " + std::to_string(i));
  return out;
}

void Writes(const std::vector<std::string>& messages, long count) {
  for (long i = 0; i < count; ++i)
    eng::Log::Write(eng::LogType::Error, messages[size_t(i) % messages.size()], "at game.js:10");
}

void WithHook(benchmark::State& state, int threads) {
  eng::Engine::Start({});
  Zarvo::Loom::Initialize();
  Zarvo::Global::LogUrl.clear();  // the first report of each message is dropped unsent
  Zarvo::Logger::Inst().Init();
  const auto messages = Messages();
  Writes(messages, kDistinct);  // each message reported once
  const long per = 20000;
  for (auto _ : state) {
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) writers.emplace_back([&] { Writes(messages, per); });
    for (auto& w : writers) w.join();
  }
  state.SetItemsProcessed(state.iterations() * threads * per);
  eng::Engine::Shutdown();
  eng::Log::Reset();
}

void Bare(benchmark::State& state, int threads) {
  eng::Engine::Start({});
  const int id = eng::Log::AddThreadedListener([](const std::string&, const std::string&, eng::LogType) {});
  const auto messages = Messages();
  const long per = 20000;
  for (auto _ : state) {
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) writers.emplace_back([&] { Writes(messages, per); });
    for (auto& w : writers) w.join();
  }
  state.SetItemsProcessed(state.iterations() * threads * per);
  eng::Log::RemoveListener(id);
  eng::Engine::Shutdown();
}

void BM_LogHookDuplicatesOneThread(benchmark::State& state) { WithHook(state, 1); }
void BM_BareLogEventOneThread(benchmark::State& state) { Bare(state, 1); }
void BM_LogHookDuplicatesFourThreads(benchmark::State& state) { WithHook(state, kThreads); }
void BM_BareLogEventFourThreads(benchmark::State& state) { Bare(state, kThreads); }

BENCHMARK(BM_LogHookDuplicatesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLogEventOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogHookDuplicatesFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLogEventFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Every error line is also written to stderr; keep the terminal out of the measurement.
  if (!std::freopen("/dev/null", "w", stderr)) return 1;
  return bench::RunWithRatios(argc, argv,
                              {{"BM_LogHookDuplicatesOneThread", "BM_BareLogEventOneThread"},
                               {"BM_LogHookDuplicatesFourThreads", "BM_BareLogEventFourThreads"}});
}

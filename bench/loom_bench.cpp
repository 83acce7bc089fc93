// The main-thread queue under load: 4 producer threads queue small items while the main thread
// drains once per frame, against a bare lock-free queue doing the same work (the peer).
#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "base/loom.h"
#include "bench_ratio.h"
#include "platform/engine/engine.h"

namespace {

// Each iteration of either benchmark starts fresh producer threads, consumes on the calling thread
// until a shared counter shows that every item has run, then joins. Thread start and join
// therefore count in both timings, and one iteration handles 4 * 25000 = 100000 items.
constexpr int kProducers = 4;
constexpr int kPerProducer = 25000;

void BM_LoomFourProducers(benchmark::State& state) {
  eng::Engine::Start({});
  Zarvo::Loom::Initialize();
  for (auto _ : state) {
    // Queued items hold a reference to this counter, so it must outlive them; waiting for the full
    // count ensures none is still pending when it goes out of scope.
    std::atomic<long> done{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
      producers.emplace_back([&] {
        for (int i = 0; i < kPerProducer; ++i)
          Zarvo::Loom::QueueOnMainThread([&done] { done.fetch_add(1, std::memory_order_relaxed); });
      });
    while (done.load() < kProducers * kPerProducer) eng::Engine::Frame(0.0f);
    // The count can be reached before a producer has returned, and destroying a joinable
    // std::thread terminates the process.
    for (auto& t : producers) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kProducers * kPerProducer);
  eng::Engine::Shutdown();
}

void BM_BareConcurrentQueueFourProducers(benchmark::State& state) {
  moodycamel::ConcurrentQueue<std::function<void()>> queue;
  // Reused across iterations; at 4096 per call, 100000 items need at least 25 dequeues.
  std::vector<std::function<void()>> batch(4096);
  for (auto _ : state) {
    std::atomic<long> done{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
      producers.emplace_back([&] {
        for (int i = 0; i < kPerProducer; ++i)
          queue.enqueue([&done] { done.fetch_add(1, std::memory_order_relaxed); });
      });
    while (done.load() < kProducers * kPerProducer) {
      const size_t n = queue.try_dequeue_bulk(batch.begin(), batch.size());
      // Only the first n slots are new; later ones may still hold items that already ran.
      for (size_t i = 0; i < n; ++i) batch[i]();
    }
    for (auto& t : producers) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kProducers * kPerProducer);
}

// Wall time, because the main thread's CPU time would leave out the producers.
BENCHMARK(BM_LoomFourProducers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareConcurrentQueueFourProducers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_LoomFourProducers", "BM_BareConcurrentQueueFourProducers"}});
}

// The load manager's per-frame release step over 1,000, 10,000 and 100,000 watched records,
// against a bare walk over the same number of records; and cached-archive loads through the
// whole pipeline (source decision, file read on a worker, checksum, typed completion, handler;
// completion limit raised; frames with the settle time of a paced frame), against reading and
// checksumming the same files directly on the same worker pool (one job per file, as the
// pipeline's reads run), and, as a second peer, on one thread.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/global.h"
#include "base/loom.h"
#include "bench_ratio.h"
#include "platform/engine/archive.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/thread_pool.h"
#include "resources/file_utils.h"
#include "resources/load_manager.h"
#include "version/version_manager.h"

namespace fs = std::filesystem;
using namespace Zarvo;

namespace {

constexpr int kArchives = 200;
constexpr size_t kArchiveText = 16 * 1024;

struct Folder {
  fs::path root;
  Folder() {
    root = fs::temp_directory_path() / ("zarvo-bench-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "data");
    fs::create_directories(root / "assets");
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void StartEngine(const Folder& f) {
  eng::Log::set_quiet(eng::Log::Quiet::Yes);
  eng::EngineOptions o;
  o.assetsPath = (f.root / "assets").string();
  o.dataPath = (f.root / "data").string();
  eng::Engine::Start(o);
  Global::LocalRoot = o.dataPath + "/";
  Global::StreamPath = o.assetsPath + "/";
  Global::CdnRoot = "http://127.0.0.1:1/res/";  // never reached: everything is cached
  Loom::Initialize();
}

void StopEngine() {
  eng::ThreadPool::Drain();
  eng::Engine::Shutdown();
  eng::ThreadPool::Reset();
}

void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Whether every load of `urls` has finished; `from` is the first not yet seen finished, so each
// url is looked at until it finishes and not after (the set-up stays linear in the count).
bool AllFinished(const std::vector<std::string>& urls, size_t& from) {
  for (; from < urls.size(); ++from) {
    auto* r = LoadManager::Inst().GetAsset(urls[from]);
    if (!r || !r->IsFinish()) return false;
  }
  return true;
}

bool AllFinished(const std::vector<std::string>& urls) {
  size_t from = 0;
  return AllFinished(urls, from);
}

void BM_FrameStepWatched(benchmark::State& state) {
  const int kWatched = int(state.range(0));
  Folder f;
  StartEngine(f);
  std::vector<std::string> urls;
  for (int i = 0; i < kWatched; ++i) {
    urls.push_back("w/" + std::to_string(i) + ".txt");
    Write(f.root / "data" / urls.back(), {uint8_t('a' + i % 26)});
  }
  Config::LoadCallbackLimit = 1000;
  auto& lm = LoadManager::Inst();
  for (auto& u : urls) {
    lm.LoadTxt(u, {}, 30);
    lm.AddRef(u, "holder");  // referenced: watched, never free
  }
  size_t from = 0;
  while (!AllFinished(urls, from)) eng::Engine::Frame(1.0f / 60.0f);
  if (lm.ClearListCount() != kWatched) state.SkipWithError("records not watched");
  for (auto _ : state) lm.FrameStep();
  state.SetItemsProcessed(state.iterations() * kWatched);
  Config::LoadCallbackLimit = 1;
  StopEngine();
}

// The least any release step must do: look at each watched record once.
void BM_BareWalkRecords(benchmark::State& state) {
  const int kWatched = int(state.range(0));
  struct Rec {
    int32_t clearTime = 30;
    int32_t state = 3;
    float unRef = -1;
    size_t refs = 1;
  };
  std::vector<std::shared_ptr<Rec>> list;
  for (int i = 0; i < kWatched; ++i) list.push_back(std::make_shared<Rec>());
  for (auto _ : state) {
    int freed = 0;
    for (auto& r : list) freed += (r->clearTime >= 1 && r->state == 3 && r->unRef > 0) ? 1 : 0;
    benchmark::DoNotOptimize(freed);
  }
  state.SetItemsProcessed(state.iterations() * kWatched);
}

struct ArchiveSet {
  Folder folder;
  std::vector<std::string> urls;
  std::vector<ManifestEntry> manifest;
  ArchiveSet() {
    std::mt19937 rng(7);
    for (int i = 0; i < kArchives; ++i) {
      std::vector<uint8_t> text(kArchiveText);
      for (auto& b : text) b = uint8_t('a' + rng() % 26);
      auto bytes = eng::Archive::Write({{"t", eng::ArchiveAssetKind::Text, text}});
      const std::string url = "res/bench/a" + std::to_string(i);
      Write(folder.root / "data" / (url + ".qvx"), bytes);
      urls.push_back(url);
      manifest.push_back({url, eng::Archive::ReadHeader(bytes)->crc, uint32_t(bytes.size())});
    }
  }
};

void BM_CachedArchiveLoadsThroughThePipeline(benchmark::State& state) {
  ArchiveSet set;
  StartEngine(set.folder);
  VersionManager::Inst().ApplyManifest(set.manifest, nullptr);
  Config::LoadCallbackLimit = 1000;
  LoadCbLimitYield::LimitCount = 1000;
  auto& lm = LoadManager::Inst();
  size_t delivered = 0;
  ResHandler count([&](const std::string&, const Zarvo::Payload& p) { delivered += p.has_value(); });
  // Frames as the app paces them at 60 per second: each may settle the work in flight for
  // the first half of its period (engine.h).
  constexpr double kSettle = 0.5 / 60.0;
  int64_t frames = 0;
  for (auto _ : state) {
    for (auto& u : set.urls) lm.LoadTxt(u, count);
    while (!AllFinished(set.urls)) {
      eng::Engine::Frame(1.0f / 60.0f, kSettle);
      ++frames;
    }
    for (auto& u : set.urls) lm.ClearAsset(u);
  }
  if (delivered != state.iterations() * set.urls.size()) state.SkipWithError("a load failed");
  state.SetItemsProcessed(state.iterations() * kArchives);
  // How many frames 200 cached loads take (six at a time): before, each took about two.
  state.counters["frames_per_200_loads"] = double(frames) / double(state.iterations());
  Config::LoadCallbackLimit = 1;
  StopEngine();
}

void BM_ReadAndChecksumOnTheWorkers(benchmark::State& state) {
  ArchiveSet set;
  std::atomic<size_t> ok{0};
  for (auto _ : state) {
    ok = 0;
    for (size_t i = 0; i < set.urls.size(); ++i)
      eng::ThreadPool::Submit([&, i] {
        std::vector<uint8_t> bytes;
        FileUtils::ReadAllBytes((set.folder.root / "data" / (set.urls[i] + ".qvx")).string(), bytes);
        if (eng::Crc32(std::span(bytes).subspan(eng::Archive::HeaderSize)) == set.manifest[i].crc) ++ok;
      });
    eng::ThreadPool::Drain();
    if (ok != set.urls.size()) state.SkipWithError("a file did not check");
  }
  state.SetItemsProcessed(state.iterations() * kArchives);
  eng::ThreadPool::Reset();
}

void BM_ReadAndChecksumTheSameFiles(benchmark::State& state) {
  ArchiveSet set;
  for (auto _ : state) {
    size_t ok = 0;
    for (size_t i = 0; i < set.urls.size(); ++i) {
      std::vector<uint8_t> bytes;
      FileUtils::ReadAllBytes((set.folder.root / "data" / (set.urls[i] + ".qvx")).string(), bytes);
      ok += eng::Crc32(std::span(bytes).subspan(eng::Archive::HeaderSize)) == set.manifest[i].crc;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * kArchives);
}

}  // namespace

BENCHMARK(BM_FrameStepWatched)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareWalkRecords)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedArchiveLoadsThroughThePipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndChecksumOnTheWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndChecksumTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_FrameStepWatched", "BM_BareWalkRecords"},
                               {"BM_CachedArchiveLoadsThroughThePipeline/real_time", "BM_ReadAndChecksumOnTheWorkers/real_time"},
                               {"BM_CachedArchiveLoadsThroughThePipeline/real_time", "BM_ReadAndChecksumTheSameFiles/real_time"}});
}

// Reading and comparing two version manifests of 20,000, 200,000 and 1,000,000 entries (the
// boot's step between "vs.bytes has arrived" and "compared"), against inflating the same bytes
// alone, which any reader must do.
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "platform/engine/engine.h"
#include "manifest/manifest.h"
#include "version/version_manager.h"

namespace {

struct Manifests {
  std::string oldBytes, newBytes;
};

// Old and new manifests of a large game: one path in ten changed, one in fifty dropped. Written
// once per size, outside the measured loops.
const Manifests& Make(int kEntries) {
  static std::map<int, Manifests> made;
  if (auto it = made.find(kEntries); it != made.end()) return it->second;
  return made[kEntries] = [kEntries] {
    std::vector<Zarvo::ManifestEntry> old, now;
    old.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      const std::string path = "res/area" + std::to_string(i % 97) + "/item_" + std::to_string(i);
      old.push_back({path, uint32_t(i * 2654435761u), uint32_t(1000 + i)});
      if (i % 50 == 0) continue;
      now.push_back({path, i % 10 == 0 ? uint32_t(i + 7) : uint32_t(i * 2654435761u), uint32_t(1000 + i)});
    }
    // In path order, as zarvo-pack writes them.
    auto byPath = [](const auto& a, const auto& b) { return a.path < b.path; };
    std::sort(old.begin(), old.end(), byPath);
    std::sort(now.begin(), now.end(), byPath);
    return Manifests{Zarvo::WriteManifest(old), Zarvo::WriteManifest(now)};
  }();
}

// What the check does with the two manifests (VersionManager::OnNewBytes).
void BM_ReadAndCompareManifests(benchmark::State& state) {
  const int kEntries = int(state.range(0));
  const auto& m = Make(kEntries);
  eng::Engine::Start({});
  std::string error;
  for (auto _ : state) {
    Zarvo::ManifestBody current, old;
    if (!Zarvo::ReadManifestBody(m.newBytes, current, error) || !Zarvo::ReadManifestBody(m.oldBytes, old, error))
      state.SkipWithError(error.c_str());
    Zarvo::VersionManager vm;
    vm.ApplyReadManifests(std::move(current), &old);
    benchmark::DoNotOptimize(vm.GetCrc("res/area3/item_3"));
  }
  state.SetItemsProcessed(state.iterations() * 2 * kEntries);
  eng::Engine::Shutdown();
}

void BM_InflateManifestsOnly(benchmark::State& state) {
  const int kEntries = int(state.range(0));
  const auto& m = Make(kEntries);
  std::string error;
  for (auto _ : state) {
    // Into new buffers, both held to the end, as any reader comparing the two must hold them.
    std::string newBody, oldBody;
    Zarvo::InflateManifest(m.newBytes, newBody, error);
    Zarvo::InflateManifest(m.oldBytes, oldBody, error);
    benchmark::DoNotOptimize(newBody.data());
    benchmark::DoNotOptimize(oldBody.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kEntries);
}

// The entries as strings (ReadManifest, as zarvo-pack reads them).
void BM_ReadManifestsOnly(benchmark::State& state) {
  const int kEntries = int(state.range(0));
  const auto& m = Make(kEntries);
  for (auto _ : state) {
    auto current = Zarvo::ReadManifest(m.newBytes);
    auto old = Zarvo::ReadManifest(m.oldBytes);
    benchmark::DoNotOptimize(current.entries.data());
    benchmark::DoNotOptimize(old.entries.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kEntries);
}

BENCHMARK(BM_ReadManifestsOnly)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndCompareManifests)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateManifestsOnly)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"BM_ReadAndCompareManifests", "BM_InflateManifestsOnly"}});
}

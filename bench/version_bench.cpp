// Reading and comparing a 200,000-entry version manifest (the boot's step between "vs.bytes has
// arrived" and "compared"), against inflating the same bytes alone, which any reader must do.
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "platform/engine/engine.h"
#include "version/manifest.h"
#include "version/version_manager.h"

namespace {

constexpr int kEntries = 200000;

struct Manifests {
  std::string oldBytes, newBytes;
};

// Old and new manifests of a large game: one path in ten changed, one in fifty dropped.
const Manifests& Make() {
  static const Manifests m = [] {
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
  return m;
}

void BM_ReadAndCompareManifests(benchmark::State& state) {
  const auto& m = Make();
  eng::Engine::Start({});
  for (auto _ : state) {
    auto current = Zarvo::ReadManifest(m.newBytes);
    auto old = Zarvo::ReadManifest(m.oldBytes);
    Zarvo::VersionManager vm;
    vm.ApplyManifest(std::move(current.entries), &old.entries);
    benchmark::DoNotOptimize(vm.GetCrc("res/area3/item_3"));
  }
  state.SetItemsProcessed(state.iterations() * 2 * kEntries);
  eng::Engine::Shutdown();
}

void BM_InflateManifestsOnly(benchmark::State& state) {
  const auto& m = Make();
  std::string body, error;
  for (auto _ : state) {
    Zarvo::InflateManifest(m.newBytes, body, error);
    benchmark::DoNotOptimize(body.data());
    Zarvo::InflateManifest(m.oldBytes, body, error);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kEntries);
}

void BM_ReadManifestsOnly(benchmark::State& state) {
  const auto& m = Make();
  for (auto _ : state) {
    auto current = Zarvo::ReadManifest(m.newBytes);
    auto old = Zarvo::ReadManifest(m.oldBytes);
    benchmark::DoNotOptimize(current.entries.data());
    benchmark::DoNotOptimize(old.entries.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kEntries);
}

BENCHMARK(BM_ReadManifestsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndCompareManifests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateManifestsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Make();  // written once, outside the measured loops
  return bench::RunWithRatios(argc, argv, {{"BM_ReadAndCompareManifests", "BM_InflateManifestsOnly"}});
}

// Benchmarks here run our code and its peer (or its physical limit) in the same program and
// print the ratio of their rates at the end, so a figure never depends on another run.
//
//   BENCHMARK(BM_Ours); BENCHMARK(BM_Peer);
//   int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {{"BM_Ours", "BM_Peer"}}); }
//
// The rate of a benchmark is its items_per_second counter (set with state.SetItemsProcessed).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RateCollector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (auto& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

inline int RunWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  RateCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (auto& [ours, peer] : pairs) {
    for (auto& [name, rate] : reporter.rates) {
      if (name.rfind(ours, 0) != 0) continue;
      const std::string suffix = name.substr(ours.size());
      auto p = reporter.rates.find(peer + suffix);
      if (p == reporter.rates.end() || p->second <= 0) continue;
      std::printf("ratio %s / %s = %.3f\n", name.c_str(), (peer + suffix).c_str(), rate / p->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

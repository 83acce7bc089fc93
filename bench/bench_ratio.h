// Benchmarks here run our code and its peer (or its physical limit) in the same program and
// print the ratio of their rates at the end, so a figure never depends on another run.
//
//   BENCHMARK(BM_Ours); BENCHMARK(BM_Peer);
//   int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {{"BM_Ours", "BM_Peer"}}); }
//
// The rate of a benchmark is its items_per_second counter (set with state.SetItemsProcessed).
// When ZARVO_BENCH_OUT names a file, each ratio is also appended to it as one tab-separated row
// (program, ours, our rate, peer, peer rate, ratio); ./run bench turns the rows into
// docs/bench.md.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
      if (const char* out = std::getenv("ZARVO_BENCH_OUT")) {
        if (FILE* f = std::fopen(out, "a")) {
          const char* program = argv[0];
          for (const char* c = argv[0]; *c; ++c)
            if (*c == '/') program = c + 1;
          std::fprintf(f, "%s\t%s\t%.6g\t%s\t%.6g\t%.4f\n", program, name.c_str(), rate,
                       (peer + suffix).c_str(), p->second, rate / p->second);
          std::fclose(f);
        }
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

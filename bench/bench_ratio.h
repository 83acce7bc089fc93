// Benchmarks here run our code and its peer (or its physical limit) in the same program and
// print the ratio of their rates at the end, so a figure never depends on another run.
//
//   BENCHMARK(BM_Ours); BENCHMARK(BM_Peer);
//   int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {{"BM_Ours", "BM_Peer"}}); }
//
// The rate of a benchmark is its items_per_second counter (set with state.SetItemsProcessed);
// a Ratio may name another counter (a memory figure, say) and its unit. Run with repetitions
// (./run bench gives --benchmark_repetitions), a benchmark's figure is the median of its
// repetitions; the other aggregates (mean, spread) are printed but give no ratio.
// When ZARVO_BENCH_OUT names a file, each ratio is also appended to it as one tab-separated row
// (program, ours, our figure, peer, peer figure, ratio, unit); ./run bench turns the rows into
// docs/bench.md.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A pair to compare: the benchmark names (a suffix such as "/real_time" is matched on both), the
// counter compared and how the report names its unit.
struct Ratio {
  std::string ours, peer;
  std::string counter = "items_per_second";
  std::string unit = "per second";
};

class RateCollector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::map<std::string, double>> counters;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (auto& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name != "median") continue;
        medians_.insert(name);
        for (auto& [counter, value] : r.counters) counters[name][counter] = value.value;
      } else if (!medians_.count(name)) {
        // A single run, or a repetition before the median arrives (the median replaces it).
        for (auto& [counter, value] : r.counters) counters[name][counter] = value.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians_;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  RateCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto figure = [&](const std::string& name, const std::string& counter, double& value) {
    auto run = reporter.counters.find(name);
    if (run == reporter.counters.end()) return false;
    auto it = run->second.find(counter);
    if (it == run->second.end()) return false;
    value = it->second;
    return true;
  };
  for (auto& ratio : ratios) {
    for (auto& [name, _] : reporter.counters) {
      if (name.rfind(ratio.ours, 0) != 0) continue;
      const std::string peerName = ratio.peer + name.substr(ratio.ours.size());
      double ours = 0, peer = 0;
      if (!figure(name, ratio.counter, ours) || !figure(peerName, ratio.counter, peer) || peer <= 0) continue;
      std::printf("ratio %s / %s = %.3f (%s)\n", name.c_str(), peerName.c_str(), ours / peer, ratio.unit.c_str());
      if (const char* out = std::getenv("ZARVO_BENCH_OUT")) {
        if (FILE* f = std::fopen(out, "a")) {
          const char* program = argv[0];
          for (const char* c = argv[0]; *c; ++c)
            if (*c == '/') program = c + 1;
          std::fprintf(f, "%s\t%s\t%.6g\t%s\t%.6g\t%.4f\t%s\n", program, name.c_str(), ours,
                       peerName.c_str(), peer, ours / peer, ratio.unit.c_str());
          std::fclose(f);
        }
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

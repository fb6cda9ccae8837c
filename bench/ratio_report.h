#pragma once
// Console output of a benchmark program plus the times of each benchmark
// kept by function name, so that a program can print the ratios of its
// results to a peer measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zam::bench {

class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double real = 0;  // mean per iteration, in the benchmark's unit
    double cpu = 0;
    std::map<std::string, double> counters;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Times& t = times[run.run_name.function_name];
      t.real = run.GetAdjustedRealTime();
      t.cpu = run.GetAdjustedCPUTime();
      for (const auto& [name, counter] : run.counters) t.counters[name] = counter.value;
    }
  }

  // "<label>: <ours> vs <peer>" with the peer's time over ours (above 1:
  // ours is faster), wall and CPU (wall only for a peer that runs in
  // another process); nothing when either did not run.
  void PrintSpeedup(const char* label, const std::string& ours, const std::string& peer,
                    bool wallOnly = false) const {
    const auto a = times.find(ours), b = times.find(peer);
    if (a == times.end() || b == times.end() || a->second.real <= 0 || a->second.cpu <= 0) return;
    std::printf("%-44s %8.1f vs %8.1f wall: %5.2fx", label, a->second.real, b->second.real,
                b->second.real / a->second.real);
    if (!wallOnly)
      std::printf("   %8.1f vs %8.1f CPU: %5.2fx", a->second.cpu, b->second.cpu, b->second.cpu / a->second.cpu);
    std::printf("\n");
  }

  // A counter of ours beside the same counter of the peer.
  void PrintCounter(const char* label, const std::string& ours, const std::string& peer,
                    const std::string& counter) const {
    const auto a = times.find(ours), b = times.find(peer);
    if (a == times.end() || b == times.end()) return;
    const auto ca = a->second.counters.find(counter), cb = b->second.counters.find(counter);
    if (ca == a->second.counters.end() || cb == b->second.counters.end() || cb->second == 0) return;
    std::printf("%-44s %8.1f vs %8.1f: %5.2fx\n", label, ca->second, cb->second, ca->second / cb->second);
  }

  std::map<std::string, Times> times;
};

// Runs the benchmarks the command line selects with `reporter` (for
// programs whose main does more than BENCHMARK_MAIN's).
inline void RunWith(SideBySideReporter& reporter, int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nSide by side (same run):\n");
}

}  // namespace zam::bench

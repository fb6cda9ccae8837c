#pragma once
// Console output of a benchmark program plus the times of each benchmark
// kept by function name, so that a program can print the ratios of its
// results to a peer measured in the same run.
//
// A cloud machine's neighbours can move one run's time by a third, so by
// default each benchmark runs several times, the repetitions of all
// benchmarks shuffled together (ours and the peer's take turns), and the
// ratios are those of the medians. `--benchmark_repetitions=1` gives one
// plain run; any `--benchmark_repetitions=N` or
// `--benchmark_enable_random_interleaving=...` given is kept.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zam::bench {

class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double real = 0;  // per iteration, in the benchmark's unit: the median of the repetitions
    double cpu = 0;
    std::map<std::string, double> counters;
    int repetitions = 1;
    bool median = false;  // from the repetitions' median, not a single run
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Times& t = times[run.run_name.function_name];
      if (t.median && !median) continue;
      t.real = run.GetAdjustedRealTime();
      t.cpu = run.GetAdjustedCPUTime();
      t.repetitions = static_cast<int>(run.repetitions);
      t.median = median;
      for (const auto& [name, counter] : run.counters) t.counters[name] = counter.value;
    }
  }

  // "<label>: <ours> vs <peer>" with the peer's time over ours (above 1:
  // ours is faster), wall and CPU (wall only for a peer that runs in
  // another process); nothing when either did not run.
  void PrintSpeedup(const char* label, const std::string& ours, const std::string& peer, bool wallOnly = false) const {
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
// programs whose main does more than BENCHMARK_MAIN's), `repetitions`
// times each, interleaved, unless the command line says otherwise.
inline void RunWith(SideBySideReporter& reporter, int argc, char** argv, int repetitions = 5) {
  bool ownRepetitions = false, ownInterleaving = false;
  for (int i = 1; i < argc; ++i) {
    ownRepetitions = ownRepetitions || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    ownInterleaving = ownInterleaving || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
  }
  static std::string repetitionFlag;
  static std::string interleavingFlag = "--benchmark_enable_random_interleaving=true";
  static std::string aggregatesFlag = "--benchmark_display_aggregates_only=true";
  static std::vector<char*> args;
  args.assign(argv, argv + argc);
  if (!ownRepetitions && repetitions > 1) {
    repetitionFlag = "--benchmark_repetitions=" + std::to_string(repetitions);
    args.push_back(repetitionFlag.data());
    if (!ownInterleaving) args.push_back(interleavingFlag.data());
    args.push_back(aggregatesFlag.data());
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int shown = 1;
  for (const auto& [name, t] : reporter.times) shown = t.median && t.repetitions > shown ? t.repetitions : shown;
  if (shown > 1)
    std::printf("\nSide by side (same run; medians of %d repetitions, the benchmarks taking turns):\n", shown);
  else
    std::printf("\nSide by side (same run):\n");
}

}  // namespace zam::bench

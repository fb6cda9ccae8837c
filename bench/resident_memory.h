#pragma once
// The resident set of this process, for the benchmarks' bytes-per-row
// counters (Linux: /proc/self/statm; 0 where it cannot be read).

#include <unistd.h>

#include <cstdio>

namespace zam::bench {

inline long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace zam::bench

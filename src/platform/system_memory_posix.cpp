/*
 * Multiplies the page count by the page size, both taken from sysconf; a failed or non-positive
 * answer from either gives 0.
 */
#include <unistd.h>

#include "platform/system_memory.h"

namespace zam {

std::uint64_t PhysicalMemoryBytes() noexcept {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace zam

/*
 * GlobalMemoryStatusEx needs dwLength set to the struct's size first; if the call fails, the
 * result is 0.
 */
#include "platform/system_memory.h"
#include "platform/win32.h"

namespace zam {

std::uint64_t PhysicalMemoryBytes() noexcept {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace zam

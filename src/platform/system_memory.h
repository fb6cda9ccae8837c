#pragma once
// What the machine can give the process in memory.

#include <cstdint>

namespace zam {

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes() noexcept;

}  // namespace zam

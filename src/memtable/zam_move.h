#pragma once
// Block copy helpers for records and chunk arrays. Arguments run source
// first, then destination, then the byte count. A count of 0 touches
// nothing, so empty ranges may pass null pointers.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zam {

// Copies count bytes; the ranges may overlap.
inline void MoveBlock(const void* source, void* dest, std::size_t count) noexcept {
  if (count != 0) std::memmove(dest, source, count);
}

// Copies count bytes between ranges that do not overlap.
inline void CopyBlock(const void* source, void* dest, std::size_t count) noexcept {
  if (count != 0) std::memcpy(dest, source, count);
}

// Sets count bytes to value.
inline void FillBlock(void* dest, std::size_t count, unsigned char value) noexcept {
  if (count != 0) std::memset(dest, value, count);
}

// Sets count bytes to zero: up to 16 as one or two overlapping stores
// (record slots are small; a call of memset costs more than their bytes),
// more through memset.
inline void ZeroBlock(void* dest, std::size_t count) noexcept {
  auto* p = static_cast<unsigned char*>(dest);
  if (count > 16) {
    std::memset(p, 0, count);
  } else if (count >= 8) {
    const std::uint64_t zero = 0;
    std::memcpy(p, &zero, 8);
    std::memcpy(p + count - 8, &zero, 8);
  } else if (count >= 4) {
    const std::uint32_t zero = 0;
    std::memcpy(p, &zero, 4);
    std::memcpy(p + count - 4, &zero, 4);
  } else if (count >= 2) {
    const std::uint16_t zero = 0;
    std::memcpy(p, &zero, 2);
    std::memcpy(p + count - 2, &zero, 2);
  } else if (count == 1) {
    p[0] = 0;
  }
}

}  // namespace zam

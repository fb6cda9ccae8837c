#pragma once
// Block copy helpers for records and chunk arrays. Arguments run source
// first, then destination, then the byte count. A count of 0 touches
// nothing, so empty ranges may pass null pointers.

#include <cstddef>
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

inline void ZeroBlock(void* dest, std::size_t count) noexcept { FillBlock(dest, count, 0); }

}  // namespace zam

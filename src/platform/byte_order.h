/*
 * Each load copies the bytes into a word with memcpy, so any alignment works, and swaps them with
 * a compiler builtin only when the host order differs from the one asked for. Each store swaps
 * first, then copies.
 */
#pragma once
// Words read from and written to memory in a fixed byte order, whatever
// the host's (unaligned access through memcpy).

#include <bit>
#include <cstdint>
#include <cstring>

namespace zam {

inline std::uint32_t LoadLittleEndian32(const void* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return std::endian::native == std::endian::little ? v : __builtin_bswap32(v);
}

inline std::uint64_t LoadLittleEndian64(const void* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return std::endian::native == std::endian::little ? v : __builtin_bswap64(v);
}

inline std::uint64_t LoadBigEndian64(const void* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  // Example: on a little-endian host the bytes 01 02 … 08 load as 0x0102030405060708.
  return std::endian::native == std::endian::big ? v : __builtin_bswap64(v);
}

inline void StoreLittleEndian16(void* p, std::uint16_t v) noexcept {
  // The two bytes swap by shifting, without a builtin: 0x1234 becomes 0x3412.
  if constexpr (std::endian::native == std::endian::big) v = static_cast<std::uint16_t>(v >> 8 | v << 8);
  std::memcpy(p, &v, 2);
}

inline void StoreLittleEndian64(void* p, std::uint64_t v) noexcept {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

inline void StoreBigEndian32(void* p, std::uint32_t v) noexcept {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

inline void StoreBigEndian64(void* p, std::uint64_t v) noexcept {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

}  // namespace zam

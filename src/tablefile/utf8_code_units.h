#pragma once
// The value stream's own UTF-8: every UTF-16 code unit encoded by itself
// (one to three bytes, so a surrogate pair becomes two three-byte
// sequences), and its lenient inverse.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zam {

// True when no byte has its high bit set.
inline bool IsSevenBit(std::string_view s) noexcept {
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t high = 0;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; --n, ++p) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080u) == 0;
}

std::string CodeUnitsToUtf8Bytes(std::u16string_view wide);

// A byte of 0x80 or above opens a sequence of three bytes when its bit 0x20
// is set, two otherwise; the code unit is the low six bits of each byte,
// kept to 16 bits. A malformed or cut sequence makes the whole text empty.
// `out` is reused, so a caller decoding many texts allocates rarely.
void Utf8BytesToCodeUnits(std::string_view bytes, std::u16string& out);
inline std::u16string Utf8BytesToCodeUnits(std::string_view bytes) {
  std::u16string out;
  Utf8BytesToCodeUnits(bytes, out);
  return out;
}

}  // namespace zam

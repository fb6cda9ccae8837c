/*
 * Converts between UTF-16 code units and the stream's byte form, each unit encoded by itself in
 * one to three bytes, and back. Each direction sizes its output for the worst case first and trims
 * it to the count written at the end.
 */
#include "tablefile/utf8_code_units.h"

#include <cstdint>
#include <cstring>

namespace zam {

std::string CodeUnitsToUtf8Bytes(std::u16string_view wide) {
  // Three bytes is the most a single unit takes, so the writes below never pass the end.
  std::string out(wide.size() * 3, '\0');
  std::size_t n = 0;
  for (char16_t u : wide) {
    if (u < 0x80) {
      out[n++] = static_cast<char>(u);
    } else if (u < 0x800) {
      out[n++] = static_cast<char>(0xC0 | (u >> 6));
      out[n++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out[n++] = static_cast<char>(0xE0 | (u >> 12));
      out[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  out.resize(n);
  return out;
}

void Utf8BytesToCodeUnits(std::string_view bytes, std::u16string& out) {
  const std::size_t n = bytes.size();
  // Each byte yields at most one unit, so `n` units always suffice.
  out.resize(n);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0, k = 0;
  while (i < n) {
    const unsigned char lead = p[i++];
    if (lead < 0x80) {
      out[k++] = static_cast<char16_t>(lead);
      continue;
    }
    // For example, 0xE7 has bit 0x20 set and takes two more bytes, while 0xC2 takes one.
    const int follow = (lead & 0x20) ? 2 : 1;
    std::uint32_t unit = lead & 0x3F;
    for (int f = 0; f < follow; ++f) {
      if (i >= n) {
        out.clear();
        return;
      }
      const unsigned char b = p[i++];
      if (b < 0x80 || b > 0xBF) {
        out.clear();
        return;
      }
      unit = (unit << 6) | (b & 0x3F);
    }
    // E7 B4 9A gives 0x27D1A here; kept to 16 bits, that is 0x7D1A.
    out[k++] = static_cast<char16_t>(unit & 0xFFFF);
  }
  out.resize(k);
}

}  // namespace zam

/*
 * Compares two byte strings of equal length, folding only ASCII lowercase letters to upper case
 * and comparing each trail byte after a double-byte lead byte exactly.
 */
#include "dataset/same_text.h"

#include "platform/ansi.h"

namespace zam {

bool AnsiSameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  bool trail = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (trail) {
      if (x != y) return false;
      trail = false;
      continue;
    }
    if (x != y) {
      if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
      if (x != y) return false;
    }
    // A lead byte makes the next byte a trail byte.
    trail = IsLeadByte(x);
  }
  return true;
}

}  // namespace zam

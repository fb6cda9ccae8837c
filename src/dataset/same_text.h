#pragma once
// Comparison of ANSI names (field, definition and index names) without
// regard to case: only 7-bit letters are folded, and the trail byte of a
// double-byte character is compared as it stands, never folded.

#include <string_view>

namespace zam {

bool AnsiSameText(std::string_view a, std::string_view b) noexcept;

}  // namespace zam

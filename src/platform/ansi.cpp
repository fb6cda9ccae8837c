/*
 * Converts between code page 950, UTF-16 and UTF-8, copying byte for byte when every byte or code
 * unit is below 0x80 and otherwise handing the text to the platform converters of ansi_system.h or
 * the UTF-8 calls.
 */
#include "platform/ansi.h"

#include "platform/ansi_system.h"

namespace zam {
namespace {

bool IsSevenBit(std::string_view s) noexcept {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsSevenBit(std::u16string_view s) noexcept {
  for (char16_t u : s) {
    if (u >= 0x80) return false;
  }
  return true;
}

}  // namespace

WideString AnsiToWide(std::string_view ansi) {
  if (IsSevenBit(ansi)) return WideString(ansi.begin(), ansi.end());
  return detail::Cp950ToWide(ansi);
}

AnsiString WideToAnsi(std::u16string_view wide) {
  if (IsSevenBit(wide)) {
    AnsiString out(wide.size(), '\0');
    // Every unit is below 0x80, so its low byte is the same character in code page 950.
    for (std::size_t i = 0; i < wide.size(); ++i) out[i] = static_cast<char>(wide[i]);
    return out;
  }
  return detail::WideToCp950(wide);
}

std::string AnsiToUtf8(std::string_view ansi) {
  if (IsSevenBit(ansi)) return std::string(ansi);
  return WideToUtf8(AnsiToWide(ansi));
}

AnsiString Utf8ToAnsi(std::string_view utf8) {
  if (IsSevenBit(utf8)) return AnsiString(utf8);
  return WideToAnsi(Utf8ToWide(utf8));
}

bool IsLeadByte(unsigned char b) noexcept { return b >= 0x81 && b <= 0xFE; }

// Walks from the start so that a trail byte is never taken for a delimiter. Example: in 0xA5 0x5C
// 0x5C with delimiter 0x5C, index 0 is a lead and skips index 1, so the result is 2.
std::size_t AnsiLastDelimiter(std::string_view s, std::string_view delimiters) noexcept {
  std::size_t last = std::string_view::npos;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (IsLeadByte(b)) {
      i += 2;
      continue;
    }
    if (delimiters.find(static_cast<char>(b)) != std::string_view::npos) last = i;
    ++i;
  }
  return last;
}

}  // namespace zam

#pragma once
// ANSI text: 8-bit text in the ANSI code page, fixed to code page 950
// (Traditional Chinese, Big5 with the Windows extensions) on this platform.
// Conversions go through ICU's "windows-950" converter on POSIX systems and
// through the system's code page 950 on Windows; characters without a
// mapping become the code page's default character '?' (0x3F), never a
// "best fit" look-alike.

#include <string>
#include <string_view>

namespace zam {

using AnsiString = std::string;     // bytes in code page 950
using WideString = std::u16string;  // UTF-16 code units

WideString AnsiToWide(std::string_view ansi);
AnsiString WideToAnsi(std::u16string_view wide);

// Standard UTF-8 <-> UTF-16 (surrogate pairs joined to one code point;
// invalid input replaced by U+FFFD).
std::string WideToUtf8(std::u16string_view wide);
WideString Utf8ToWide(std::string_view utf8);

std::string AnsiToUtf8(std::string_view ansi);
AnsiString Utf8ToAnsi(std::string_view utf8);

// True when byte b opens a double-byte character in code page 950
// (0x81..0xFE); the byte after it is a trail byte, never a separator.
bool IsLeadByte(unsigned char b) noexcept;

// Byte index of the last occurrence of `ch` (a 7-bit character) in `s`
// that is not the trail byte of a double-byte character; npos if none.
std::size_t AnsiLastDelimiter(std::string_view s, std::string_view delimiters) noexcept;

}  // namespace zam

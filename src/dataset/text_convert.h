#pragma once
// Text to number parsers behind the text forms of fields.
//
// Integer syntax: optional blanks and a sign, then decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow.
// The value must fit the target type.

#include <cstdint>
#include <string_view>

#include "platform/ansi.h"

namespace zam {

bool TryStrToInt64(std::string_view text, std::int64_t& value) noexcept;
bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept;

// EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);
// EConvertError "'%s' is not a valid floating point value"; the locale's
// decimal separator.
double StrToFloat(std::string_view text);
// General format, 15 significant digits.
AnsiString FloatToStr(double value);

}  // namespace zam

/*
 * Parses integer text into 64- and 32-bit values, and wraps the parsers, plus the locale float
 * parser and formatter, in forms that throw. TryStrToInt64 does the digit work, TryStrToInt
 * narrows its result, and StrToInt and StrToFloat turn a failed parse into EConvertError.
 */
#include "dataset/text_convert.h"

#include <limits>

#include "platform/exceptions.h"
#include "platform/locale_formats.h"

namespace zam {

bool TryStrToInt64(std::string_view s, std::int64_t& value) noexcept {
  std::size_t pos = 0;
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  unsigned base = 10;
  // The sign comes before any prefix, so "-$10" reads as -16. Leading blanks are skipped, but a
  // trailing blank fails like any other stray character.
  if (pos < s.size() && (s[pos] == '$' || s[pos] == 'x' || s[pos] == 'X')) {
    base = 16;
    ++pos;
  } else if (pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  if (pos == s.size()) return false;
  // A negative value may reach 2^63, so "-9223372036854775808" parses, while a positive one stops
  // at 2^63-1. Hex text has the same bound, so "$FFFFFFFFFFFFFFFF" fails instead of wrapping.
  const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  std::uint64_t magnitude = 0;
  for (; pos < s.size(); ++pos) {
    const char c = s[pos];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    // Tests magnitude*base+digit <= limit without overflowing. With limit 2^63-1, magnitude
    // 922337203685477580 and digit 8, (limit-8)/10 is 922337203685477579, so the text fails.
    if (magnitude > (limit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  // Negating in unsigned arithmetic turns a magnitude of 2^63 into INT64_MIN with no signed
  // overflow.
  value = negative ? static_cast<std::int64_t>(static_cast<std::uint64_t>(0) - magnitude)
                   : static_cast<std::int64_t>(magnitude);
  return true;
}

bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept {
  std::int64_t v = 0;
  if (!TryStrToInt64(text, v)) return false;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t StrToInt(std::string_view text) {
  std::int32_t v = 0;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

double StrToFloat(std::string_view text) {
  double v = 0;
  if (!ParseFloat(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

AnsiString FloatToStr(double value) { return FormatFloatGeneral(value, 15); }

}  // namespace zam

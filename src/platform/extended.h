#pragma once
// The 80-bit extended float (x87 extended precision) as ten portable bytes,
// little-endian: bytes 0..7 the 64-bit significand with an explicit integer
// bit (bit 63), bytes 8..9 a word whose bit 15 is the sign and whose bits
// 14..0 are the exponent biased by 16383. Conversions are done in integer
// arithmetic and do not depend on the host's long double.

#include <cstdint>

namespace zam {

struct Extended {
  std::uint8_t bytes[10] = {};

  std::uint64_t Significand() const noexcept;
  std::uint16_t SignExponent() const noexcept;
  static Extended Make(bool negative, std::uint16_t biasedExponent, std::uint64_t significand) noexcept;

  friend bool operator==(const Extended&, const Extended&) = default;
};

// Exact: every double has an extended form (signed zero, subnormals,
// infinities and NaNs included).
Extended ExtendedFromDouble(double value) noexcept;
// Rounded to nearest, ties to even; too large gives an infinity, too small
// a subnormal or zero.
double ExtendedToDouble(const Extended& value) noexcept;
// Exact.
Extended ExtendedFromInt64(std::int64_t value) noexcept;

// Currency: a signed 64-bit count of ten-thousandths.
// count / 10000 rounded to nearest (ties to even) to 64 significant bits.
Extended CurrencyToExtended(std::int64_t count) noexcept;
// value x 10000 rounded to 64 significant bits, then to the nearest integer
// (ties to even). EOverflow when that is outside int64 or the value is an
// infinity or NaN.
std::int64_t ExtendedToCurrency(const Extended& value);

}  // namespace zam

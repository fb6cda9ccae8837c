#pragma once
// TBcd: the packed decimal that BCD and FMTBcd fields keep as their native
// value (34 bytes): Precision is the number of digits, SignSpecialPlaces
// holds the sign in bit 7 and the number of decimal places in bits 0..5,
// Fraction the digits as nibbles, most significant first (high nibble of
// Fraction[0] is the first digit). Up to 64 digits, up to 64 places.
//
// Rounding to fewer places is to the nearest value, ties to even.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/byte_order.h"

namespace zam {

struct TBcd {
  std::uint8_t Precision = 1;
  std::uint8_t SignSpecialPlaces = 0;
  std::uint8_t Fraction[32] = {};
  // Byte for byte; use BcdCompare for values.
  friend bool operator==(const TBcd&, const TBcd&) = default;
};
static_assert(sizeof(TBcd) == 34);

inline constexpr int kMaxBcdDigits = 64;

// Precision 1..64, places <= precision, every digit 0..9.
bool IsValidBcd(const TBcd& bcd) noexcept;
int BcdScale(const TBcd& bcd) noexcept;
bool BcdIsNegative(const TBcd& bcd) noexcept;  // never true for zero

// Decimal text: optional blanks and sign, digits with the locale's decimal
// separator, optional blanks (no exponent). False when the syntax is wrong
// or more than 64 significant digits are needed.
bool TryStrToBcd(std::string_view text, TBcd& bcd) noexcept;
// The value with the locale's decimal separator; trailing zeros of the
// fraction are dropped ("12.5", "-0.25", "0").
std::string BcdToStr(const TBcd& bcd);

// value / 10^scale exactly.
TBcd BcdFromScaledInt64(std::int64_t value, int scale) noexcept;
// The same as the sizeof(TBcd) bytes at `out` (a record's slot, say).
inline void WriteBcdFromScaledInt64(std::int64_t value, int scale, void* out) noexcept;
// The value times 10^scale rounded to an integer; false when that does not
// fit 64 bits.
inline bool BcdToScaledInt64(const TBcd& bcd, int scale, std::int64_t& value) noexcept;

// The nearest double.
double BcdToDouble(const TBcd& bcd) noexcept;
// The shortest decimal that reads back as `value`; false for infinities,
// NaN and magnitudes needing more than 64 digits.
bool TryDoubleToBcd(double value, TBcd& bcd) noexcept;

// The value with exactly `places` decimal places (0..64): rounded when
// places are dropped, zeros appended otherwise. False when more than 64
// digits would be needed.
bool BcdRescale(const TBcd& bcd, int places, TBcd& result) noexcept;

// -1, 0, 1.
int BcdCompare(const TBcd& a, const TBcd& b) noexcept;

namespace bcd_detail {

// 16 packed digits as their value, a word at a time: each lane holds
// high * base + low once its upper half, high, is taken base - 10^n
// times off it (pairs of digits, then groups of four and eight).
inline std::uint64_t BinaryOfPacked(std::uint64_t x) noexcept {
  x -= (x >> 4 & 0x0F0F0F0F0F0F0F0Full) * (16 - 10);
  x -= (x >> 8 & 0x00FF00FF00FF00FFull) * (256 - 100);
  x -= (x >> 16 & 0x0000FFFF0000FFFFull) * (65536 - 10000);
  return x - (x >> 32) * (4294967296ull - 100000000);
}

// Whether any nibble of x is above 9 (bit 3 with bit 2 or bit 1).
inline bool HasNonDigit(std::uint64_t x) noexcept { return (x & (x << 1 | x << 2) & 0x8888888888888888ull) != 0; }

bool GeneralToScaledInt64(const TBcd& bcd, int scale, std::int64_t& value) noexcept;

// A value 0..9999 as four packed digits, the first in the high nibble.
extern const std::array<std::uint16_t, 10000> kPackedQuads;

// Eight digits, four per table entry.
inline std::uint32_t PackedEight(std::uint32_t m) noexcept {
  return std::uint32_t{kPackedQuads[m / 10000]} << 16 | kPackedQuads[m % 10000];
}

// The digits of a magnitude below 10^16.
inline std::uint64_t PackedSixteen(std::uint64_t magnitude) noexcept {
  if (magnitude < 100000000) return PackedEight(static_cast<std::uint32_t>(magnitude));
  const std::uint64_t upper = magnitude / 100000000;
  return std::uint64_t{PackedEight(static_cast<std::uint32_t>(upper))} << 32 |
         PackedEight(static_cast<std::uint32_t>(magnitude - upper * 100000000));
}

// Any value and scale, the general way.
void WriteGeneralFromScaledInt64(std::int64_t value, int scale, std::uint8_t* out) noexcept;

}  // namespace bcd_detail

// The usual case, kept where it is called: at most 16 digits and places in
// one word, the leading zero bits of the packed digits giving their count
// (a zero taking one digit, as it does).
inline void WriteBcdFromScaledInt64(std::int64_t value, int scale, void* out) noexcept {
  auto* bytes = static_cast<std::uint8_t*>(out);
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (magnitude >= 10000000000000000ull || static_cast<unsigned>(scale) > 16) {
    bcd_detail::WriteGeneralFromScaledInt64(value, scale, bytes);
    return;
  }
  const std::uint64_t digits = bcd_detail::PackedSixteen(magnitude);
  const int significant = (67 - __builtin_clzll(digits | 1)) >> 2;
  const int precision = significant > scale ? significant : scale;
  bytes[0] = static_cast<std::uint8_t>(precision);
  bytes[1] = static_cast<std::uint8_t>(scale | (negative ? 0x80 : 0));
  StoreBigEndian64(bytes + 2, digits << (64 - 4 * precision));
  std::memset(bytes + 10, 0, sizeof(TBcd) - 10);
}

inline bool BcdToScaledInt64(const TBcd& bcd, int scale, std::int64_t& value) noexcept {
  const int precision = bcd.Precision;
  const int flags = bcd.SignSpecialPlaces;
  if ((flags & 0x3F) == scale && scale <= precision && static_cast<unsigned>(precision - 1) < 16) {
    // The commonest case, kept where it is called: at most 16 digits in
    // one word, of the places asked for. Their value fits whatever the sign.
    const std::uint64_t digits = LoadBigEndian64(bcd.Fraction) >> (64 - 4 * precision);
    if (!bcd_detail::HasNonDigit(digits)) {
      const std::uint64_t magnitude = bcd_detail::BinaryOfPacked(digits);
      value = static_cast<std::int64_t>((flags & 0x80) != 0 ? 0 - magnitude : magnitude);
      return true;
    }
  }
  return bcd_detail::GeneralToScaledInt64(bcd, scale, value);
}

}  // namespace zam

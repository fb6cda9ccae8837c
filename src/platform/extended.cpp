#include "platform/extended.h"

#include <bit>
#include <cstring>

#include "platform/exceptions.h"

namespace zam {
namespace {

using u128 = unsigned __int128;

constexpr int kBias = 16383;
constexpr std::uint16_t kMaxExponent = 0x7FFF;

// x / 2^shift rounded to nearest, ties to even; any shift >= 0.
u128 ShiftRightRounded(u128 x, int shift) {
  if (shift <= 0) return x;
  if (shift > 127) return 0;  // callers keep x below 2^127 for such shifts
  const u128 kept = x >> shift;
  const u128 rest = x - (kept << shift);
  const u128 half = u128{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) return kept + 1;
  return kept;
}

int BitLength(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(x));
}

// Rounds a positive m * 2^e (m < 2^128) to 64 significant bits: returns
// the significand with bit 63 set and adjusts e to match.
std::uint64_t RoundTo64(u128 m, int& e) {
  const int length = BitLength(m);
  if (length > 64) {
    const int shift = length - 64;
    m = ShiftRightRounded(m, shift);
    e += shift;
    if (BitLength(m) > 64) {
      m >>= 1;
      ++e;
    }
  } else {
    m <<= 64 - length;
    e -= 64 - length;
  }
  return static_cast<std::uint64_t>(m);
}

// The extended form of m * 2^e rounded to 64 significant bits; the values
// built here (integers, currency amounts) stay in the normal range.
Extended Normalise(bool negative, u128 m, int e) {
  if (m == 0) return Extended::Make(negative, 0, 0);
  const std::uint64_t significand = RoundTo64(m, e);
  // The leading bit weighs 2^(e + 63).
  return Extended::Make(negative, static_cast<std::uint16_t>(e + 63 + kBias), significand);
}

}  // namespace

std::uint64_t Extended::Significand() const noexcept {
  std::uint64_t m = 0;
  for (int i = 7; i >= 0; --i) m = (m << 8) | bytes[i];
  return m;
}

std::uint16_t Extended::SignExponent() const noexcept { return static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8)); }

Extended Extended::Make(bool negative, std::uint16_t biasedExponent, std::uint64_t significand) noexcept {
  Extended x;
  for (int i = 0; i < 8; ++i) x.bytes[i] = static_cast<std::uint8_t>(significand >> (8 * i));
  const std::uint16_t word = static_cast<std::uint16_t>((biasedExponent & 0x7FFF) | (negative ? 0x8000 : 0));
  x.bytes[8] = static_cast<std::uint8_t>(word);
  x.bytes[9] = static_cast<std::uint8_t>(word >> 8);
  return x;
}

Extended ExtendedFromDouble(double value) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF) {
    // Infinity keeps only the integer bit; a NaN keeps its payload (and
    // its quiet bit, which lands on bit 62).
    return Extended::Make(negative, kMaxExponent, (std::uint64_t{1} << 63) | (fraction << 11));
  }
  if (exponent == 0) {
    if (fraction == 0) return Extended::Make(negative, 0, 0);
    // Subnormal: fraction * 2^-1074, normalised.
    const int lz = std::countl_zero(fraction);
    return Extended::Make(negative, static_cast<std::uint16_t>(-1074 + 63 - lz + kBias), fraction << lz);
  }
  return Extended::Make(negative, static_cast<std::uint16_t>(exponent - 1023 + kBias),
                        ((std::uint64_t{1} << 52) | fraction) << 11);
}

double ExtendedToDouble(const Extended& value) noexcept {
  const std::uint16_t word = value.SignExponent();
  const std::uint64_t sign = static_cast<std::uint64_t>(word >> 15) << 63;
  const int biased = word & 0x7FFF;
  std::uint64_t m = value.Significand();
  constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
  if (biased == kMaxExponent) {
    const std::uint64_t payload = m & ~(std::uint64_t{1} << 63);
    if (payload == 0) return std::bit_cast<double>(sign | kInfinity);
    return std::bit_cast<double>(sign | kInfinity | (std::uint64_t{1} << 51) | (payload >> 11));
  }
  if (m == 0) return std::bit_cast<double>(sign);
  // value = m * 2^(E - 63) with E the weight of bit 63; a denormal
  // extended (biased 0) has the weight of biased exponent 1.
  int e = (biased == 0 ? 1 : biased) - kBias;
  const int lz = std::countl_zero(m);
  m <<= lz;
  e -= lz;
  if (e > 1023) return std::bit_cast<double>(sign | kInfinity);
  std::uint64_t bits;
  if (e >= -1022) {
    // 53 significant bits; a carry out of the rounding moves into the
    // exponent field, up to infinity.
    const auto rounded = static_cast<std::uint64_t>(ShiftRightRounded(m, 11));
    bits = (static_cast<std::uint64_t>(e + 1022) << 52) + rounded;
  } else {
    // Subnormal: the count of 2^-1074; rounding up to 2^52 gives the
    // smallest normal, whose bit pattern is the same integer.
    const int shift = -1011 - e;
    bits = shift > 64 ? 0 : static_cast<std::uint64_t>(ShiftRightRounded(m, shift));
  }
  if (bits >= kInfinity) bits = kInfinity;
  return std::bit_cast<double>(sign | bits);
}

Extended ExtendedFromInt64(std::int64_t value) noexcept {
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return Normalise(negative, magnitude, 0);
}

Extended CurrencyToExtended(std::int64_t count) noexcept {
  const bool negative = count < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  if (magnitude == 0) return Extended::Make(false, 0, 0);
  // Scale so the quotient has 65 or more bits, then round once from the
  // exact remainder: quotient q, remainder r of (magnitude * 2^s) / 10000.
  const int s = 128 - 1 - BitLength(magnitude);  // magnitude * 2^s < 2^127
  const u128 n = static_cast<u128>(magnitude) << s;
  const u128 q = n / 10000;
  const u128 r = n % 10000;
  // Fold the remainder into a sticky bit below q so one rounding step is
  // exact: q has at least 113 bits here, far more than the 64 kept.
  const u128 withSticky = (q << 1) | (r != 0 ? 1 : 0);
  return Normalise(negative, withSticky, -s - 1);
}

std::int64_t ExtendedToCurrency(const Extended& value) {
  const std::uint16_t word = value.SignExponent();
  const bool negative = (word & 0x8000) != 0;
  const int biased = word & 0x7FFF;
  const std::uint64_t m = value.Significand();
  if (biased == kMaxExponent) throw EOverflow("Floating point overflow");
  if (m == 0) return 0;
  // The product, rounded to 64 significant bits as extended arithmetic does.
  int e = (biased == 0 ? 1 : biased) - kBias - 63;
  const std::uint64_t pm = RoundTo64(static_cast<u128>(m) * 10000, e);  // product = pm * 2^e
  u128 magnitude;
  if (e >= 0) {
    if (e > 63) throw EOverflow("Floating point overflow");
    magnitude = static_cast<u128>(pm) << e;
  } else {
    magnitude = -e > 65 ? 0 : ShiftRightRounded(pm, -e);
  }
  const u128 limit = negative ? (u128{1} << 63) : (u128{1} << 63) - 1;
  if (magnitude > limit) throw EOverflow("Floating point overflow");
  const auto u = static_cast<std::uint64_t>(magnitude);
  return negative ? static_cast<std::int64_t>(0 - u) : static_cast<std::int64_t>(u);
}

}  // namespace zam

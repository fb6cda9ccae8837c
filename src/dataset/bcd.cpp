#include "dataset/bcd.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/locale_formats.h"

namespace zam {
namespace bcd_detail {

extern constexpr std::array<std::uint16_t, 10000> kPackedQuads = [] {
  std::array<std::uint16_t, 10000> t{};
  for (int i = 0; i < 10000; ++i)
    t[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>((i / 1000) << 12 | (i / 100 % 10) << 8 | (i / 10 % 10) << 4 | (i % 10));
  return t;
}();

}  // namespace bcd_detail

using bcd_detail::BinaryOfPacked;
using bcd_detail::HasNonDigit;
using bcd_detail::kPackedQuads;
using bcd_detail::PackedEight;
using bcd_detail::PackedSixteen;

namespace {

// A decimal as sign, digit text and scale: value = +-Digits / 10^Scale.
// Digits has no leading zeros ("" is zero); Scale 0..64.
struct Decimal {
  bool Negative = false;
  std::string Digits;
  int Scale = 0;
};

void StripLeadingZeros(std::string& digits) {
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  digits.erase(0, i);
}

Decimal Unpack(const TBcd& bcd) {
  Decimal d;
  const int precision = bcd.Precision > kMaxBcdDigits ? kMaxBcdDigits : bcd.Precision;
  for (int i = 0; i < precision; ++i) {
    const std::uint8_t byte = bcd.Fraction[i / 2];
    int digit = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
    if (digit > 9) digit = 0;
    d.Digits += static_cast<char>('0' + digit);
  }
  d.Scale = bcd.SignSpecialPlaces & 0x3F;
  if (d.Scale > precision) d.Scale = precision;
  StripLeadingZeros(d.Digits);
  d.Negative = (bcd.SignSpecialPlaces & 0x80) != 0 && !d.Digits.empty();
  return d;
}

// False when more than 64 digits are needed.
bool Pack(const Decimal& d, TBcd& bcd) {
  const int significant = static_cast<int>(d.Digits.size());
  int precision = significant > d.Scale ? significant : d.Scale;
  if (precision == 0) precision = 1;
  if (precision > kMaxBcdDigits || d.Scale > kMaxBcdDigits) return false;
  TBcd out;
  out.Precision = static_cast<std::uint8_t>(precision);
  out.SignSpecialPlaces = static_cast<std::uint8_t>(d.Scale | ((d.Negative && significant > 0) ? 0x80 : 0));
  const std::string padded = std::string(static_cast<std::size_t>(precision - significant), '0') + d.Digits;
  for (int i = 0; i < precision; ++i) {
    const auto digit = static_cast<std::uint8_t>(padded[static_cast<std::size_t>(i)] - '0');
    out.Fraction[i / 2] = static_cast<std::uint8_t>(out.Fraction[i / 2] | (i % 2 == 0 ? digit << 4 : digit));
  }
  bcd = out;
  return true;
}

// Adds one unit in the last place of a digit string.
void Increment(std::string& digits) {
  int i = static_cast<int>(digits.size()) - 1;
  while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
  if (i < 0) {
    digits.insert(digits.begin(), '1');
  } else {
    ++digits[static_cast<std::size_t>(i)];
  }
}

// Rescales to `places`, rounding ties to even.
Decimal Rescale(Decimal d, int places) {
  if (places >= d.Scale) {
    if (!d.Digits.empty()) d.Digits.append(static_cast<std::size_t>(places - d.Scale), '0');
    d.Scale = places;
    return d;
  }
  const auto drop = static_cast<std::size_t>(d.Scale - places);
  std::string kept, dropped;
  if (drop >= d.Digits.size()) {
    dropped = std::string(drop - d.Digits.size(), '0') + d.Digits;
  } else {
    kept = d.Digits.substr(0, d.Digits.size() - drop);
    dropped = d.Digits.substr(d.Digits.size() - drop);
  }
  // Compare the dropped part with one half.
  int cmp = 0;
  if (dropped[0] > '5') {
    cmp = 1;
  } else if (dropped[0] < '5') {
    cmp = -1;
  } else {
    cmp = dropped.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
  }
  const bool lastOdd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
  if (cmp > 0 || (cmp == 0 && lastOdd)) Increment(kept);
  StripLeadingZeros(kept);
  d.Digits = kept;
  d.Scale = places;
  if (d.Digits.empty()) d.Negative = false;
  return d;
}

}  // namespace

bool IsValidBcd(const TBcd& bcd) noexcept {
  if (bcd.Precision < 1 || bcd.Precision > kMaxBcdDigits) return false;
  if ((bcd.SignSpecialPlaces & 0x3F) > bcd.Precision) return false;
  for (int i = 0; i < bcd.Precision; ++i) {
    const std::uint8_t byte = bcd.Fraction[i / 2];
    if (((i % 2 == 0) ? (byte >> 4) : (byte & 0x0F)) > 9) return false;
  }
  return true;
}

int BcdScale(const TBcd& bcd) noexcept { return bcd.SignSpecialPlaces & 0x3F; }

bool BcdIsNegative(const TBcd& bcd) noexcept { return Unpack(bcd).Negative; }

bool TryStrToBcd(std::string_view text, TBcd& bcd) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  Decimal d;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) d.Negative = text[pos++] == '-';
  std::size_t digitCount = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    d.Digits += text[pos++];
    ++digitCount;
  }
  if (pos < text.size() && text[pos] == FormatSettings().DecimalSeparator) {
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      d.Digits += text[pos++];
      ++digitCount;
      ++d.Scale;
      if (d.Scale > 1000) return false;
    }
  }
  if (digitCount == 0 || pos != text.size()) return false;
  // Trailing zeros of the fraction carry no value.
  while (d.Scale > 0 && !d.Digits.empty() && d.Digits.back() == '0') {
    d.Digits.pop_back();
    --d.Scale;
  }
  StripLeadingZeros(d.Digits);
  if (d.Digits.empty()) d.Negative = false;
  return Pack(d, bcd);
}

std::string BcdToStr(const TBcd& bcd) {
  Decimal d = Unpack(bcd);
  while (d.Scale > 0 && !d.Digits.empty() && d.Digits.back() == '0') {
    d.Digits.pop_back();
    --d.Scale;
  }
  if (d.Digits.empty()) return "0";
  std::string digits = d.Digits;
  if (static_cast<int>(digits.size()) <= d.Scale) {
    digits.insert(0, static_cast<std::size_t>(d.Scale - static_cast<int>(digits.size()) + 1), '0');
  }
  std::string out = d.Negative ? "-" : "";
  const std::size_t intDigits = digits.size() - static_cast<std::size_t>(d.Scale);
  out.append(digits, 0, intDigits);
  if (d.Scale > 0) {
    out += FormatSettings().DecimalSeparator;
    out.append(digits, intDigits, std::string::npos);
  }
  return out;
}

namespace {

// A packed byte's two digits as a value 0..99; a nibble above 9 counts as 0.
constexpr std::array<std::uint8_t, 256> kPairValues = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const int high = b >> 4, low = b & 0x0F;
    t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>((high > 9 ? 0 : high) * 10 + (low > 9 ? 0 : low));
  }
  return t;
}();

using Nibbles = unsigned __int128;  // up to 32 packed digits, the last in the low nibble

// The digits of a magnitude: at most 20.
Nibbles PackedDigits(std::uint64_t magnitude) noexcept {
  if (magnitude < 10000000000000000ull) return PackedSixteen(magnitude);
  // The first four digits of twenty, then eight and eight.
  const std::uint64_t high = magnitude / 10000000000000000ull;
  const std::uint64_t low = magnitude % 10000000000000000ull;
  const std::uint64_t last16 = std::uint64_t{PackedEight(static_cast<std::uint32_t>(low / 100000000))} << 32 |
                               PackedEight(static_cast<std::uint32_t>(low % 100000000));
  return high == 0 ? last16 : static_cast<Nibbles>(kPackedQuads[high]) << 64 | last16;
}

// Any value and scale: up to 20 digits, up to 64 places.
TBcd GeneralFromScaledInt64(std::int64_t value, int scale) noexcept {
  // Straight into nibbles, four digits per table entry: the same result
  // as packing the digit text, without it.
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const int places = scale < 0 ? 0 : (scale > kMaxBcdDigits ? kMaxBcdDigits : scale);
  Nibbles digits = 0;
  int significant = 0;
  if (magnitude != 0) {
    digits = PackedDigits(magnitude);
    const auto high = static_cast<std::uint64_t>(digits >> 64);
    const int bits = high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<std::uint64_t>(digits));
    significant = (bits + 3) / 4;
  }
  int precision = significant > places ? significant : places;
  if (precision == 0) precision = 1;
  TBcd bcd;
  bcd.Precision = static_cast<std::uint8_t>(precision);
  bcd.SignSpecialPlaces = static_cast<std::uint8_t>(places | ((negative && significant > 0) ? 0x80 : 0));
  // Digit position i of the precision (from the most significant end) is
  // the high nibble of Fraction[i / 2] when i is even: with an odd
  // precision the last digit opens the last byte, whose low nibble is 0.
  const int bytes = (precision + 1) / 2;
  if (precision % 2 != 0) digits <<= 4;
  if (bytes <= 8) {
    // At most 16 digits: one word from Fraction[0] on.
    StoreBigEndian64(bcd.Fraction, static_cast<std::uint64_t>(digits) << (8 * (8 - bytes)));
  } else if (bytes <= 16) {
    // The first digit moved to the top: the 16 bytes from Fraction[0] on,
    // zeros after the last one.
    digits <<= 8 * (16 - bytes);
    StoreBigEndian64(bcd.Fraction, static_cast<std::uint64_t>(digits >> 64));
    StoreBigEndian64(bcd.Fraction + 8, static_cast<std::uint64_t>(digits));
  } else {
    // Leading zeros up to the last 16 bytes (at most 21 digits are not).
    StoreBigEndian64(bcd.Fraction + bytes - 16, static_cast<std::uint64_t>(digits >> 64));
    StoreBigEndian64(bcd.Fraction + bytes - 8, static_cast<std::uint64_t>(digits));
  }
  return bcd;
}

}  // namespace

namespace bcd_detail {

void WriteGeneralFromScaledInt64(std::int64_t value, int scale, std::uint8_t* out) noexcept {
  const TBcd bcd = GeneralFromScaledInt64(value, scale);
  std::memcpy(out, &bcd, sizeof bcd);
}

}  // namespace bcd_detail

TBcd BcdFromScaledInt64(std::int64_t value, int scale) noexcept {
  TBcd bcd;
  WriteBcdFromScaledInt64(value, scale, &bcd);
  return bcd;
}

namespace {

// The magnitude of a decimal of at most 38 digits: the packed digits a
// word at a time up to 32 digits with none above 9, pair by pair (a nibble
// above 9 counting as 0) otherwise.
unsigned __int128 PackedMagnitude(const TBcd& bcd, int precision) noexcept {
  if (precision > 0 && precision <= 32) {
    const Nibbles loaded =
        static_cast<Nibbles>(LoadBigEndian64(bcd.Fraction)) << 64 | LoadBigEndian64(bcd.Fraction + 8);
    const Nibbles digits = loaded >> (128 - 4 * precision);  // the precision's digits only
    const auto high = static_cast<std::uint64_t>(digits >> 64), low = static_cast<std::uint64_t>(digits);
    if (!HasNonDigit(high) && !HasNonDigit(low)) {
      if (high == 0) return BinaryOfPacked(low);
      return static_cast<unsigned __int128>(BinaryOfPacked(high)) * 10000000000000000ull + BinaryOfPacked(low);
    }
  }
  const int pairs = precision / 2;
  // The first digit of a byte whose second is not part of the value.
  const unsigned oddDigit = precision % 2 != 0 ? kPairValues[bcd.Fraction[pairs] & 0xF0u] / 10u : 0u;
  unsigned __int128 magnitude = 0;  // below 10^38 < 2^127
  for (int b = 0; b < pairs; ++b) magnitude = magnitude * 100 + kPairValues[bcd.Fraction[b]];
  if (precision % 2 != 0) magnitude = magnitude * 10 + oddDigit;
  return magnitude;
}

// The usual case of BcdToScaledInt64: no digit dropped (scale at least the
// value's places) and at most 38 digits. False when the fast way does not
// apply or the result does not fit; the general way then decides.
[[gnu::noinline]] bool FastScaledInt64(const TBcd& bcd, int scale, std::int64_t& value) noexcept {
  const int precision = bcd.Precision > kMaxBcdDigits ? kMaxBcdDigits : bcd.Precision;
  int places = bcd.SignSpecialPlaces & 0x3F;
  if (places > precision) places = precision;
  if (scale < places || precision > 38) return false;
  unsigned __int128 magnitude = PackedMagnitude(bcd, precision);
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(9223372036854775808ull);
  for (int k = places; k < scale && magnitude != 0; ++k) {
    if (magnitude > kLimit) return false;
    magnitude *= 10;
  }
  const bool negative = (bcd.SignSpecialPlaces & 0x80) != 0 && magnitude != 0;
  if (magnitude > (negative ? kLimit : kLimit - 1)) return false;
  value = negative ? static_cast<std::int64_t>(static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(magnitude))
                   : static_cast<std::int64_t>(static_cast<std::uint64_t>(magnitude));
  return true;
}

}  // namespace

namespace bcd_detail {

bool GeneralToScaledInt64(const TBcd& bcd, int scale, std::int64_t& value) noexcept {
  if (FastScaledInt64(bcd, scale, value)) return true;
  const Decimal d = Rescale(Unpack(bcd), scale);
  if (d.Digits.size() > 19) return false;
  std::uint64_t magnitude = 0;
  for (char c : d.Digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  if (d.Negative) {
    if (magnitude > 9223372036854775808ull) return false;
    value = static_cast<std::int64_t>(static_cast<std::uint64_t>(0) - magnitude);
  } else {
    if (magnitude > 9223372036854775807ull) return false;
    value = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

}  // namespace bcd_detail

double BcdToDouble(const TBcd& bcd) noexcept {
  const Decimal d = Unpack(bcd);
  if (d.Digits.empty()) return 0.0;
  const std::string text = d.Digits + "e-" + std::to_string(d.Scale);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return d.Negative ? -v : v;
}

bool TryDoubleToBcd(double value, TBcd& bcd) noexcept {
  if (!std::isfinite(value)) return false;
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return false;
  std::string text(buf, result.ptr);
  // to_chars writes "." whatever the locale's separator is.
  Decimal d;
  std::size_t pos = 0;
  if (!text.empty() && text[0] == '-') {
    d.Negative = true;
    pos = 1;
  }
  bool fraction = false;
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '.') {
      fraction = true;
      continue;
    }
    d.Digits += text[pos];
    if (fraction) ++d.Scale;
  }
  StripLeadingZeros(d.Digits);
  if (d.Digits.empty()) d.Negative = false;
  if (d.Scale > kMaxBcdDigits) return false;
  return Pack(d, bcd);
}

bool BcdRescale(const TBcd& bcd, int places, TBcd& result) noexcept {
  if (places < 0 || places > kMaxBcdDigits) return false;
  // Adding places to a value that fits 64 bits: the digits with zeros
  // appended, as the general way gives them.
  std::int64_t scaled = 0;
  if (FastScaledInt64(bcd, places, scaled)) {
    result = BcdFromScaledInt64(scaled, places);
    return true;
  }
  return Pack(Rescale(Unpack(bcd), places), result);
}

int BcdCompare(const TBcd& a, const TBcd& b) noexcept {
  Decimal x = Unpack(a), y = Unpack(b);
  if (x.Negative != y.Negative) return x.Negative ? -1 : 1;
  const int scale = x.Scale > y.Scale ? x.Scale : y.Scale;
  x = Rescale(x, scale);
  y = Rescale(y, scale);
  int cmp = 0;
  if (x.Digits.size() != y.Digits.size()) {
    cmp = x.Digits.size() < y.Digits.size() ? -1 : 1;
  } else {
    const int c = x.Digits.compare(y.Digits);
    cmp = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return x.Negative ? -cmp : cmp;
}

}  // namespace zam

/*
 * Tests the packed BCD routines: text parsing and printing, rescaling with ties to even, doubles,
 * comparison, and conversion to and from scaled 64-bit integers. Packed builds the expected layout
 * digit by digit and ScaledByDigits reads a decimal back one nibble at a time. The fast
 * conversions are checked against these references over edge values and fixed-seed xorshift
 * sequences. Digits sit two per byte, high nibble first, with the sign in bit 0x80 of
 * SignSpecialPlaces and the places in its low six bits.
 */
#include "dataset/bcd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace zam {
namespace {

TBcd Bcd(const char* text) {
  TBcd b;
  // Fails the test, without stopping it, when the text does not parse.
  EXPECT_TRUE(TryStrToBcd(text, b)) << text;
  return b;
}

TEST(Bcd, PackedLayout) {
  const TBcd b = Bcd("-12.345");
  EXPECT_EQ(b.Precision, 5);
  EXPECT_EQ(b.SignSpecialPlaces, 0x80 | 3);
  // The five digits 1 2 3 4 5 fill 0x12, 0x34 and the high nibble of 0x50; the spare low nibble is
  // 0.
  EXPECT_EQ(b.Fraction[0], 0x12);
  EXPECT_EQ(b.Fraction[1], 0x34);
  EXPECT_EQ(b.Fraction[2], 0x50);
  EXPECT_TRUE(IsValidBcd(b));
  TBcd bad = b;
  // 0xA is not a decimal digit, so the layout is invalid.
  bad.Fraction[0] = 0xA0;
  EXPECT_FALSE(IsValidBcd(bad));
}

// The packed layout of +-digits / 10^scale, built nibble by nibble.
TBcd Packed(bool negative, std::string digits, int scale) {
  digits.erase(0, digits.find_first_not_of('0') == std::string::npos ? digits.size() : digits.find_first_not_of('0'));
  // Precision is at least the scale so every fraction digit has a nibble: the digits "5" at scale
  // 3 become "005", that is 0.005.
  int precision = std::max(static_cast<int>(digits.size()), scale);
  if (precision == 0) precision = 1;
  digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
  TBcd b;
  b.Precision = static_cast<std::uint8_t>(precision);
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  // Zero never carries the sign bit.
  b.SignSpecialPlaces = static_cast<std::uint8_t>(scale | (negative && !zero ? 0x80 : 0));
  for (int i = 0; i < precision; ++i)
    b.Fraction[i / 2] |= static_cast<std::uint8_t>((digits[static_cast<std::size_t>(i)] - '0') << (i % 2 ? 0 : 4));
  return b;
}

TEST(Bcd, ScaledIntegersPackAndUnpackExactly) {
  // Amounts as the currency fields carry them, and the ends of the range.
  std::vector<std::int64_t> values = {
      0, 1, -1, 9, 10, 250000000, -250000000, 123456789, INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1};
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 2000; ++i) {
    // An xorshift step with a fixed seed, so every run tests the same values; the shift by i % 60
    // spreads them over many magnitudes.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    values.push_back(static_cast<std::int64_t>(x) >> (i % 60));
  }
  for (std::int64_t v : values) {
    for (int scale : {0, 2, 4, 10, 19, 25}) {
      const bool negative = v < 0;
      // Negating in unsigned arithmetic gives INT64_MIN its magnitude 2^63 without overflow.
      const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      const TBcd expected = Packed(negative, std::to_string(magnitude), scale);
      const TBcd bcd = BcdFromScaledInt64(v, scale);
      ASSERT_EQ(bcd, expected) << v << " " << scale;
      std::int64_t back = 0;
      ASSERT_TRUE(BcdToScaledInt64(bcd, scale, back));
      EXPECT_EQ(back, v);
      // More places: zeros appended, the same as the value scaled up when it fits.
      TBcd wider;
      ASSERT_TRUE(BcdRescale(bcd, scale + 3, wider));
      EXPECT_EQ(wider, Packed(negative, std::to_string(magnitude) + "000", scale + 3)) << v << " " << scale;
      // The 128-bit product tells whether the value scaled by 1000 fits 64 bits; INT64_MAX does
      // not, so that read must fail.
      const __int128 thousandfold = static_cast<__int128>(v) * 1000;
      if (thousandfold >= INT64_MIN && thousandfold <= INT64_MAX) {
        ASSERT_TRUE(BcdToScaledInt64(bcd, scale + 3, back));
        EXPECT_EQ(back, static_cast<std::int64_t>(thousandfold));
      } else {
        EXPECT_FALSE(BcdToScaledInt64(bcd, scale + 3, back)) << v;
      }
    }
  }
  // Odd places and the widest ones: precision of either parity up to 64.
  for (std::int64_t v : values) {
    for (int scale : {-1, 1, 3, 37, 38, 39, 63, 64, 70}) {
      const bool negative = v < 0;
      const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      // Scales below 0 or above kMaxBcdDigits are clamped, so -1 packs with 0 places.
      const int places = std::clamp(scale, 0, kMaxBcdDigits);
      const TBcd bcd = BcdFromScaledInt64(v, scale);
      ASSERT_EQ(bcd, Packed(negative, std::to_string(magnitude), places)) << v << " " << scale;
      if (places > 38) continue;  // read back by the general way only
      std::int64_t back = 0;
      ASSERT_TRUE(BcdToScaledInt64(bcd, places, back)) << v << " " << scale;
      EXPECT_EQ(back, v);
    }
  }
  // Nibbles above 9 read as 0, whichever nibble of the pair they are.
  TBcd odd = Packed(false, "12345", 0);
  odd.Fraction[0] = 0xB2;
  odd.Fraction[2] = 0x5C;
  std::int64_t read = 0;
  // 0xB2 gives the digits 0 and 2, 0x34 gives 3 and 4, and the high nibble of 0x5C gives 5. The C
  // lies past the fifth digit, so the value reads 2345.
  ASSERT_TRUE(BcdToScaledInt64(odd, 0, read));
  EXPECT_EQ(read, 2345);
  // Fewer places round ties to even; a negative zero has no sign.
  std::int64_t v = 0;
  // -5 at one place is -0.5, and the tie rounds to the even 0, not to -1.
  ASSERT_TRUE(BcdToScaledInt64(BcdFromScaledInt64(-5, 1), 0, v));
  EXPECT_EQ(v, 0);
  // Zero at four places packs as four zero digits with no sign.
  EXPECT_EQ(BcdFromScaledInt64(0, 4), Packed(false, "", 4));
}

// BcdToScaledInt64 without dropped places, read one nibble at a time: a
// nibble above 9 counts as 0, the value is scaled up by the extra places,
// false when it does not fit 64 bits.
bool ScaledByDigits(const TBcd& b, int scale, std::int64_t& value) {
  const int precision = std::min<int>(b.Precision, kMaxBcdDigits);
  const int places = std::min(b.SignSpecialPlaces & 0x3F, precision);
  // 2^63 is the largest magnitude an int64 holds, the magnitude of INT64_MIN.
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 63;
  unsigned __int128 m = 0;
  for (int i = 0; i < precision; ++i) {
    const int nibble = (i % 2 == 0 ? b.Fraction[i / 2] >> 4 : b.Fraction[i / 2] & 0x0F);
    m = m * 10 + static_cast<unsigned>(nibble > 9 ? 0 : nibble);
    // Stopping as soon as the magnitude passes 2^63 keeps it within 128 bits even for long
    // precisions.
    if (m > kLimit) return false;
  }
  // Here the scale only grows. This reference does no rounding, so callers pass scales at or above
  // the places.
  for (int k = places; k < scale; ++k) {
    m *= 10;
    if (m > kLimit) return false;
  }
  // A zero magnitude is never negative, whatever the sign bit says.
  const bool negative = (b.SignSpecialPlaces & 0x80) != 0 && m != 0;
  // Negative values may reach 2^63, positive ones only 2^63 - 1.
  if (m > (negative ? kLimit : kLimit - 1)) return false;
  value = negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(m)) : static_cast<std::int64_t>(m);
  return true;
}

TEST(Bcd, ScaledIntegersReadAsDigitByDigit) {
  // Decimals of every precision, mostly digits, some nibbles above 9, and
  // bytes after the last digit that are not part of the value.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  const auto next = [&x] {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x;
  };
  for (int round = 0; round < 20000; ++round) {
    TBcd b;
    // Precisions run from 0 to 41, with up to 23 leading zero digits so that longer values can
    // still fit 64 bits.
    b.Precision = static_cast<std::uint8_t>(next() % 42);
    const int leadingZeros = static_cast<int>(next() % 24);
    // One decimal in eight gets nibbles above 9.
    const bool nonDigits = next() % 8 == 0;
    // All 64 nibbles are filled, so the bytes past the last digit hold noise that must be ignored.
    for (int i = 0; i < 64; ++i) {
      int nibble = static_cast<int>(next() % (nonDigits ? 16 : 10));
      if (i < leadingZeros && i < b.Precision) nibble = 0;
      b.Fraction[i / 2] = static_cast<std::uint8_t>(b.Fraction[i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
    }
    // Places run up to Precision + 1 to cover places beyond the digit count, which the reads clamp
    // to the precision.
    b.SignSpecialPlaces = static_cast<std::uint8_t>((next() % 2 ? 0x80 : 0) | next() % (b.Precision + 2u));
    const int places = std::min<int>(b.SignSpecialPlaces & 0x3F, b.Precision);
    for (int scale : {places, places + 1, places + 4}) {
      std::int64_t expected = 0, got = 0;
      const bool fits = ScaledByDigits(b, scale, expected);
      ASSERT_EQ(BcdToScaledInt64(b, scale, got), fits) << round << " " << scale;
      if (fits) {
        ASSERT_EQ(got, expected) << round << " " << scale;
      }
    }
  }
}

// Both conversions against the digit text and the nibble-by-nibble reading:
// every power of ten and the number below it, the ends of the range and
// pseudo-random values of every length, at the usual places and at
// places beyond one word of digits, clamped or negative.
TEST(Bcd, ScaledIntegersMatchTheirDigitsOnEdgesAndAtRandom) {
  const auto check = [](std::int64_t v, int scale) {
    const bool negative = v < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const int places = std::clamp(scale, 0, kMaxBcdDigits);
    const TBcd expected = Packed(negative, std::to_string(magnitude), places);
    const TBcd bcd = BcdFromScaledInt64(v, scale);
    ASSERT_EQ(bcd, expected) << v << " " << scale;
    // Guard bytes on both sides check that the writer fills exactly sizeof(TBcd) bytes at the
    // given address.
    std::uint8_t slot[sizeof(TBcd) + 2];
    std::fill(std::begin(slot), std::end(slot), std::uint8_t{0xA5});
    WriteBcdFromScaledInt64(v, scale, slot + 1);
    ASSERT_EQ(std::memcmp(slot + 1, &expected, sizeof expected), 0) << v << " " << scale;
    ASSERT_EQ(slot[0], 0xA5);
    ASSERT_EQ(slot[sizeof slot - 1], 0xA5);
    for (int extra : {0, 1, 4}) {
      std::int64_t want = 0, got = 0;
      const bool fits = ScaledByDigits(expected, places + extra, want);
      ASSERT_EQ(BcdToScaledInt64(bcd, places + extra, got), fits) << v << " " << scale << " " << extra;
      if (fits) {
        ASSERT_EQ(got, want) << v << " " << scale << " " << extra;
      }
    }
  };
  const int scales[] = {-7, -1, 0, 1, 2, 3, 4, 5, 15, 16, 17, 20, 21, 32, 33, 63, 64, 65};
  std::vector<std::int64_t> edges = {0, 1, -1, 9999, -9999, INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1};
  // Every power of ten up to 10^18, with its neighbours in both signs, crosses each digit-count
  // boundary.
  for (int k = 0; k <= 18; ++k) {
    std::int64_t power = 1;
    for (int i = 0; i < k; ++i) power *= 10;
    for (std::int64_t e : {power, power - 1, power + 1}) {
      edges.push_back(e);
      edges.push_back(-e);
    }
  }
  for (std::int64_t v : edges) {
    for (int scale : scales) check(v, scale);
  }
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  for (int i = 0; i < 300000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // Shifting by i % 64 spreads the values from full width down to 0 and -1.
    const std::int64_t v = static_cast<std::int64_t>(x) >> (i % 64);
    check(v, 4);
    check(v, scales[static_cast<std::size_t>(i) % std::size(scales)]);
  }
  // One word of digits read at the places it has, nibbles above 9 and the
  // bytes after the last digit included.
  for (int round = 0; round < 300000; ++round) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    TBcd b;
    b.Precision = static_cast<std::uint8_t>(1 + x % 16);
    // Places range over 0..Precision and the sign bit is random.
    b.SignSpecialPlaces = static_cast<std::uint8_t>((x >> 8) % (b.Precision + 1u) | ((x >> 16) % 2 ? 0x80 : 0));
    const bool nonDigits = (x >> 20) % 8 == 0;
    for (int i = 0; i < 64; ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      const int nibble = static_cast<int>(x % (nonDigits ? 16 : 10));
      b.Fraction[i / 2] = static_cast<std::uint8_t>(b.Fraction[i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
    }
    const int places = b.SignSpecialPlaces & 0x3F;
    std::int64_t want = 0, got = 0;
    const bool fits = ScaledByDigits(b, places, want);
    ASSERT_EQ(BcdToScaledInt64(b, places, got), fits) << round;
    if (fits) {
      ASSERT_EQ(got, want) << round;
    }
  }
}

TEST(Bcd, TextRoundTrip) {
  for (const char* text : {"0", "1", "-1", "12.5", "-0.25", "0.0001", "123456789012345678901234567890.12",
                           "9999999999999999999999999999999999999999999999999999999999999999"}) {
    EXPECT_EQ(BcdToStr(Bcd(text)), text);
  }
  // Spaces, a plus sign, and leading and trailing zeros are dropped in the printed form.
  EXPECT_EQ(BcdToStr(Bcd(" +007.500 ")), "7.5");
  // Negative zero prints without a sign.
  EXPECT_EQ(BcdToStr(Bcd("-0.000")), "0");
  TBcd b;
  for (const char* bad :
       {"", "-", ".", "1e5", "1,5", "12a", "99999999999999999999999999999999999999999999999999999999999999999"}) {
    EXPECT_FALSE(TryStrToBcd(bad, b)) << bad;
  }
}

TEST(Bcd, RescaleRoundsTiesToEven) {
  struct Case {
    const char* value;
    int places;
    const char* result;
  } cases[] = {{"1.2345", 2, "1.23"},  {"1.235", 2, "1.24"}, {"1.225", 2, "1.22"}, {"1.2251", 2, "1.23"},
               {"-1.235", 2, "-1.24"}, {"0.5", 0, "0"},      {"1.5", 0, "2"},      {"-0.4", 0, "0"},
               {"9.995", 2, "10"},     {"7", 3, "7"},        {"0.05", 1, "0"},     {"0.15", 1, "0.2"}};
  // 1.2251 lies above the tie and rounds up, 0.05 and 0.15 are ties that go to the even 0 and 0.2,
  // and 9.995 carries into a new digit.
  for (const auto& c : cases) {
    TBcd r;
    ASSERT_TRUE(BcdRescale(Bcd(c.value), c.places, r));
    EXPECT_EQ(BcdToStr(r), c.result) << c.value << " to " << c.places;
    // The scale equals the requested places even when the printed text drops trailing zeros, as
    // "10" does for 9.995.
    EXPECT_EQ(BcdScale(r), c.places);
  }
}

TEST(Bcd, ScaledIntegers) {
  std::int64_t v = 0;
  ASSERT_TRUE(BcdToScaledInt64(Bcd("1.23455"), 4, v));
  // 1.23455 at four places is a tie between 1.2345 and 1.2346, and the even 6 wins.
  EXPECT_EQ(v, 12346);
  ASSERT_TRUE(BcdToScaledInt64(Bcd("-922337203685477.5808"), 4, v));
  EXPECT_EQ(v, -9223372036854775807LL - 1);
  // The negative amount is exactly INT64_MIN, while its positive twin exceeds INT64_MAX.
  EXPECT_FALSE(BcdToScaledInt64(Bcd("922337203685477.5808"), 4, v));
  EXPECT_EQ(BcdToStr(BcdFromScaledInt64(-9223372036854775807LL - 1, 4)), "-922337203685477.5808");
  EXPECT_EQ(BcdToStr(BcdFromScaledInt64(125000, 4)), "12.5");
}

TEST(Bcd, Doubles) {
  TBcd b;
  ASSERT_TRUE(TryDoubleToBcd(0.1, b));
  // 0.1 is not exact in binary yet converts to the short text "0.1".
  EXPECT_EQ(BcdToStr(b), "0.1");
  ASSERT_TRUE(TryDoubleToBcd(-1234.5, b));
  EXPECT_EQ(BcdToDouble(b), -1234.5);
  EXPECT_EQ(BcdToDouble(Bcd("0.3")), 0.3);
  EXPECT_FALSE(TryDoubleToBcd(1e300, b));
  // Comparison ignores trailing fraction zeros and returns -1, 0 or 1.
  EXPECT_EQ(BcdCompare(Bcd("1.50"), Bcd("1.5")), 0);
  EXPECT_EQ(BcdCompare(Bcd("-2"), Bcd("1")), -1);
  EXPECT_EQ(BcdCompare(Bcd("10"), Bcd("9.99")), 1);
  // Among negatives the larger magnitude is the smaller value.
  EXPECT_EQ(BcdCompare(Bcd("-10"), Bcd("-9.99")), -1);
}

}  // namespace
}  // namespace zam

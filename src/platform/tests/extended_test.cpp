/*
 * Tests the ten-byte extended float type against doubles, 64-bit integers and currency counts. The
 * cases cover fixed byte layouts, exact round trips of doubles, rounding of the longer significand
 * to double, and conversions that must overflow. Extended::Make takes a sign, an exponent written
 * as 16383 plus an offset, and a 64-bit significand whose top bit carries the leading 1:
 * Make(true, 16383 + 63, 1 << 63) is -2^63, as FromInt64 checks. On x86 builds whose long double
 * has a 64-bit mantissa, random values are also compared with the hardware's own conversions.
 */
#include "platform/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/exceptions.h"

namespace zam {
namespace {

// Fills the bytes in list order, starting at index 0.
Extended FromHex(std::initializer_list<int> bytes) {
  Extended x;
  int i = 0;
  for (int b : bytes) x.bytes[i++] = static_cast<std::uint8_t>(b);
  return x;
}

TEST(Extended, KnownLayouts) {
  struct Case {
    double value;
    Extended bytes;
  } cases[] = {
      {0.0, FromHex({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {-0.0, FromHex({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
      {1.0, FromHex({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
      {12.5, FromHex({0, 0, 0, 0, 0, 0, 0, 0xC8, 0x02, 0x40})},
      {251.0, FromHex({0, 0, 0, 0, 0, 0, 0, 0xFB, 0x06, 0x40})},
      {-2.0, FromHex({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0})},
      {std::numeric_limits<double>::infinity(), FromHex({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
      {std::numeric_limits<double>::denorm_min(), FromHex({0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtendedFromDouble(c.value), c.bytes) << c.value;
    const double back = ExtendedToDouble(c.bytes);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(c.value)) << c.value;
  }
}

// Bit patterns are compared so that signed zeros and subnormals count; NaN need only stay NaN. The
// 100000 random patterns come from a fixed seed, so they repeat across runs, and NaNs among them
// are skipped.
TEST(Extended, DoublesRoundTripExactly) {
  const double values[] = {0.1,
                           -0.1,
                           1.0 / 3,
                           12.34,
                           1e-300,
                           -1e300,
                           DBL_MAX,
                           -DBL_MAX,
                           DBL_MIN,
                           DBL_MIN / 2,
                           DBL_MIN - std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::denorm_min() * 3,
                           44562.5,
                           9007199254740993.0,
                           -std::numeric_limits<double>::infinity(),
                           123456789.125};
  for (double v : values) {
    const double back = ExtendedToDouble(ExtendedFromDouble(v));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << v;
  }
  const double nan = ExtendedToDouble(ExtendedFromDouble(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(std::isnan(nan));
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    const double v = std::bit_cast<double>(bits);
    if (std::isnan(v)) continue;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(ExtendedToDouble(ExtendedFromDouble(v))), bits);
  }
}

// Going to double drops the lowest 11 of the 64 significand bits, so 0x400 is exactly half a unit
// of the last kept bit and 0x800 is that unit. So 0x400 alone is a tie and stays on the even 1.0,
// 0xC00 is a tie with an odd kept bit and goes up, and all ones carries into 2.0. Exponents past
// the double range give infinity, and values at or below half the smallest subnormal give 0.
TEST(Extended, RoundsToDouble) {
  const std::uint64_t one = std::uint64_t{1} << 63;
  struct Case {
    Extended x;
    double expected;
  } cases[] = {
      {Extended::Make(false, 16383, one | 0x400), 1.0},                    // 1 + 2^-53: tie, to even
      {Extended::Make(false, 16383, one | 0xC00), 1.0 + 2 * DBL_EPSILON},  // tie, up to even
      {Extended::Make(false, 16383, one | 0x401), 1.0 + DBL_EPSILON},      // just above the tie
      {Extended::Make(false, 16383, ~std::uint64_t{0}), 2.0},              // carry into the exponent
      {Extended::Make(false, 16383 + 1024, one), std::numeric_limits<double>::infinity()},
      {Extended::Make(true, 16383 + 1023, ~std::uint64_t{0}), -std::numeric_limits<double>::infinity()},
      {Extended::Make(false, 16383 - 1075, one), 0.0},  // half the smallest: to even
      {Extended::Make(false, 16383 - 1075, one | 1), std::numeric_limits<double>::denorm_min()},
      {Extended::Make(false, 16383 - 1074, one | (one >> 1)), 2 * std::numeric_limits<double>::denorm_min()},
      {Extended::Make(false, 16383 - 1023, ~std::uint64_t{0}), DBL_MIN},  // rounds up into the normals
      {Extended::Make(false, 1, one), 0.0},
      {Extended::Make(false, 0, 12345), 0.0},  // extended denormal
  };
  for (const auto& c : cases) EXPECT_EQ(ExtendedToDouble(c.x), c.expected) << c.expected;
}

// The largest int64, 2^63 - 1, is 63 one bits, so its significand is all ones shifted left once,
// with exponent 62.
TEST(Extended, FromInt64) {
  EXPECT_EQ(ExtendedFromInt64(251), ExtendedFromDouble(251.0));
  EXPECT_EQ(ExtendedFromInt64(0), Extended{});
  EXPECT_EQ(ExtendedFromInt64(-5), ExtendedFromDouble(-5.0));
  EXPECT_EQ(ExtendedFromInt64(std::numeric_limits<std::int64_t>::min()),
            Extended::Make(true, 16383 + 63, std::uint64_t{1} << 63));
  // 2^63 - 1 needs 63 bits: exact in extended, not in double.
  EXPECT_EQ(ExtendedFromInt64(std::numeric_limits<std::int64_t>::max()),
            Extended::Make(false, 16383 + 62, ~std::uint64_t{0} << 1));
}

// A currency count is the amount times 10000, so 125000 is 12.5. The value 12.34 is not exact in
// binary, yet it still converts to 123400 and back to the double 12.34.
TEST(Extended, Currency) {
  EXPECT_EQ(CurrencyToExtended(125000), ExtendedFromDouble(12.5));
  EXPECT_EQ(CurrencyToExtended(0), Extended{});
  const Extended price = CurrencyToExtended(123400);
  EXPECT_EQ(ExtendedToCurrency(price), 123400);
  EXPECT_EQ(ExtendedToDouble(price), 12.34);
  EXPECT_EQ(ExtendedToCurrency(ExtendedFromDouble(12.34)), 123400);
  // Amounts near (k + 0.5) / 10000 whose product rounds to the tie k + 0.5
  // in extended precision: the count goes to the even neighbour.
  struct Tie {
    int exponent;
    std::uint64_t significand;
    std::int64_t count;
  } ties[] = {{-15, 0xD1B71758E219652C, 0},
              {-13, 0x9D495182A9930BE1, 2},
              {-12, 0x83126E978D4FDF3B, 2},
              {-12, 0xB780346DC5D63886, 4}};
  for (const auto& t : ties) {
    EXPECT_EQ(ExtendedToCurrency(Extended::Make(false, static_cast<std::uint16_t>(16383 + t.exponent), t.significand)),
              t.count);
    EXPECT_EQ(ExtendedToCurrency(Extended::Make(true, static_cast<std::uint16_t>(16383 + t.exponent), t.significand)),
              -t.count);
  }
  EXPECT_EQ(ExtendedToCurrency(ExtendedFromDouble(0.5)), 5000);
  EXPECT_EQ(ExtendedToCurrency(ExtendedFromDouble(1.0 / 32768)), 0);  // 0.30517578125
  EXPECT_EQ(ExtendedToCurrency(ExtendedFromDouble(5.0 / 65536)), 1);  // 0.762939453125
  const std::int64_t counts[] = {1, -1, 9999, 10001, 123456789012345, -4503599627370496};
  for (std::int64_t c : counts) EXPECT_EQ(ExtendedToCurrency(CurrencyToExtended(c)), c) << c;
}

// Times 10000, 1e15 becomes 1e19, beyond the int64 maximum near 9.22e18, so it throws EOverflow,
// as do infinity and NaN. 9.2e14 gives 9.2e18, which fits.
TEST(Extended, CurrencyOverflow) {
  const double bad[] = {1e15, -1e15, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (double v : bad) EXPECT_THROW(ExtendedToCurrency(ExtendedFromDouble(v)), EOverflow) << v;
  EXPECT_EQ(ExtendedToCurrency(ExtendedFromDouble(9.2e14)), 9200000000000000000);
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// On x87 hardware the long double is this very format: check against it.
Extended FromLongDouble(long double v) {
  Extended x;
  std::memcpy(x.bytes, &v, 10);
  return x;
}
long double ToLongDouble(const Extended& x) {
  long double v = 0;
  std::memcpy(&v, x.bytes, 10);
  return v;
}

// Uses the fixed seed 11. The random extended values keep the top significand bit set and
// exponents within 1100 of 16383, which is wide enough to reach both double overflow and the
// subnormals.
TEST(Extended, MatchesHardware) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 100000; ++i) {
    const double d = std::bit_cast<double>(random());
    if (!std::isnan(d)) {
      ASSERT_EQ(ExtendedFromDouble(d), FromLongDouble(d)) << d;
    }
    // Arbitrary extended values, rounded to double.
    const Extended x = Extended::Make(random() & 1, static_cast<std::uint16_t>(16383 - 1100 + random() % 2200),
                                      random() | (std::uint64_t{1} << 63));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(ExtendedToDouble(x)),
              std::bit_cast<std::uint64_t>(static_cast<double>(ToLongDouble(x))));
    // Currency both ways.
    const std::int64_t count = static_cast<std::int64_t>(random()) >> (random() % 64);
    ASSERT_EQ(CurrencyToExtended(count), FromLongDouble(static_cast<long double>(count) / 10000.0L)) << count;
    const long double amount = static_cast<long double>(count) / 7.0L;
    // nearbyintl rounds in the current mode, which is ties to even by default. Results near the
    // int64 limit are skipped.
    const long double scaled = std::nearbyintl(amount * 10000.0L);
    if (std::fabs(scaled) < 9.2e18L) {
      ASSERT_EQ(ExtendedToCurrency(FromLongDouble(amount)), static_cast<std::int64_t>(scaled)) << count;
    }
  }
  // Amounts whose product lands on a tie.
  for (int k = -4; k <= 4; ++k) {
    const long double amount = (k + 0.5L) / 10000.0L;
    EXPECT_EQ(ExtendedToCurrency(FromLongDouble(amount)), static_cast<std::int64_t>(std::nearbyintl(amount * 10000.0L)))
        << k;
  }
}
#endif

}  // namespace
}  // namespace zam

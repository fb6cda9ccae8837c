/*
 * Tests the packed decimal type TBcd end to end: its nibble layout and validity check, text
 * parsing and printing, rescaling with ties rounded to even, conversion to and from scaled 64-bit
 * integers, conversion to and from doubles, and three-way comparison. Each literal is parsed
 * through one local helper, so a parse failure is reported with its text.
 */
#include "memtable/bcd.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

// A failed parse is recorded as a test failure but does not abort the test, so the caller still
// gets whatever `b` holds and later checks run.
TBcd Bcd(const char* text) {
  TBcd b;
  EXPECT_TRUE(TryStrToBcd(text, b)) << text;
  return b;
}

TEST(Bcd, PackedLayout) {
  const TBcd b = Bcd("-12.345");
  EXPECT_EQ(b.Precision, 5);
  // "-12.345": the sign bit 0x80 ORed with 3 decimal places, and 5 digits packed two per byte,
  // high nibble first, with the odd last nibble zero: 12 34 50.
  EXPECT_EQ(b.SignSpecialPlaces, 0x80 | 3);
  EXPECT_EQ(b.Fraction[0], 0x12);
  EXPECT_EQ(b.Fraction[1], 0x34);
  EXPECT_EQ(b.Fraction[2], 0x50);
  EXPECT_TRUE(IsValidBcd(b));
  TBcd bad = b;
  // A nibble of 0xA is no decimal digit, so the value is invalid.
  bad.Fraction[0] = 0xA0;
  EXPECT_FALSE(IsValidBcd(bad));
}

TEST(Bcd, TextRoundTrip) {
  for (const char* text : {"0", "1", "-1", "12.5", "-0.25", "0.0001", "123456789012345678901234567890.12",
                           "9999999999999999999999999999999999999999999999999999999999999999"}) {
    // Each text is already in printed form, so it comes back unchanged; 64 nines is the longest
    // accepted, and 65 nines is rejected below.
    EXPECT_EQ(BcdToStr(Bcd(text)), text);
  }
  // Spaces, a plus sign, and leading and trailing zeros are dropped; a negative zero prints as
  // "0".
  EXPECT_EQ(BcdToStr(Bcd(" +007.500 ")), "7.5");
  EXPECT_EQ(BcdToStr(Bcd("-0.000")), "0");
  TBcd b;
  for (const char* bad : {"", "-", ".", "1e5", "1,5", "12a",
                          "99999999999999999999999999999999999999999999999999999999999999999"}) {
    EXPECT_FALSE(TryStrToBcd(bad, b)) << bad;
  }
}

TEST(Bcd, RescaleRoundsTiesToEven) {
  struct Case {
    const char* value;
    int places;
    const char* result;
  } cases[] = {{"1.2345", 2, "1.23"}, {"1.235", 2, "1.24"},  {"1.225", 2, "1.22"},  {"1.2251", 2, "1.23"},
               {"-1.235", 2, "-1.24"}, {"0.5", 0, "0"},      {"1.5", 0, "2"},       {"-0.4", 0, "0"},
               {"9.995", 2, "10"},     {"7", 3, "7"},        {"0.05", 1, "0"},      {"0.15", 1, "0.2"}};
  for (const auto& c : cases) {
    TBcd r;
    // 1.235 goes to 1.24 and 1.225 to 1.22, the even last digit, while 1.2251 is above the half
    // and rounds up; the scale is the requested places even when the text is shorter ("9.995"
    // gives "10").
    ASSERT_TRUE(BcdRescale(Bcd(c.value), c.places, r));
    EXPECT_EQ(BcdToStr(r), c.result) << c.value << " to " << c.places;
    EXPECT_EQ(BcdScale(r), c.places);
  }
}

TEST(Bcd, ScaledIntegers) {
  std::int64_t v = 0;
  // At scale 4, 1.23455 is 12345.5, a tie rounded to the even 12346.
  ASSERT_TRUE(BcdToScaledInt64(Bcd("1.23455"), 4, v));
  EXPECT_EQ(v, 12346);
  // The int64 minimum fits at scale 4; its positive counterpart is one above the int64 maximum, so
  // it fails.
  ASSERT_TRUE(BcdToScaledInt64(Bcd("-922337203685477.5808"), 4, v));
  EXPECT_EQ(v, -9223372036854775807LL - 1);
  EXPECT_FALSE(BcdToScaledInt64(Bcd("922337203685477.5808"), 4, v));
  EXPECT_EQ(BcdToStr(BcdFromScaledInt64(-9223372036854775807LL - 1, 4)), "-922337203685477.5808");
  EXPECT_EQ(BcdToStr(BcdFromScaledInt64(125000, 4)), "12.5");
}

TEST(Bcd, Doubles) {
  TBcd b;
  ASSERT_TRUE(TryDoubleToBcd(0.1, b));
  EXPECT_EQ(BcdToStr(b), "0.1");
  ASSERT_TRUE(TryDoubleToBcd(-1234.5, b));
  EXPECT_EQ(BcdToDouble(b), -1234.5);
  EXPECT_EQ(BcdToDouble(Bcd("0.3")), 0.3);
  // 1e300 needs more digits than a TBcd holds.
  EXPECT_FALSE(TryDoubleToBcd(1e300, b));
  // Trailing zeros do not affect comparison, and the result is exactly -1, 0 or 1.
  EXPECT_EQ(BcdCompare(Bcd("1.50"), Bcd("1.5")), 0);
  EXPECT_EQ(BcdCompare(Bcd("-2"), Bcd("1")), -1);
  EXPECT_EQ(BcdCompare(Bcd("10"), Bcd("9.99")), 1);
  EXPECT_EQ(BcdCompare(Bcd("-10"), Bcd("-9.99")), -1);
}

}  // namespace
}  // namespace zam

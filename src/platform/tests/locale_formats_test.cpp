/*
 * Tests for the date, time, floating-point and currency text routines. Dates are written as
 * year/month/day with a four-digit year, and parsing checks the calendar, leap years included.
 * Times accept 24-hour text or either designator, before or after the time. Floats are written in
 * a general form with 15 significant digits that parses back to the same text. Currency amounts
 * are whole numbers of ten-thousandths.
 */
#include "platform/locale_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zam {
namespace {

TEST(LocaleFormats, DatesWriteAndParse) {
  // The year is padded to four digits, as the second check shows, while month and day are not
  // padded.
  EXPECT_EQ(FormatShortDate({2022, 1, 5}), "2022/1/5");
  EXPECT_EQ(FormatShortDate({1, 12, 31}), "0001/12/31");
  TDateParts d;
  // Blanks around the text and leading zeros in a field are accepted.
  ASSERT_TRUE(ParseShortDate(" 2022/1/05 ", d));
  EXPECT_EQ(d.Year, 2022);
  EXPECT_EQ(d.Month, 1);
  EXPECT_EQ(d.Day, 5);
  ASSERT_TRUE(ParseShortDate("0001/12/31", d));
  EXPECT_EQ(d.Year, 1);
  // Rejected are a February 29 in a non-leap year (1900 included, being a century not divisible by
  // 400), months 0 and 13, years outside 1 to 9999, another separator, a missing or trailing part,
  // and empty text.
  for (const char* bad : {"2022/2/29", "2022/13/1", "2022/0/1", "0/1/1", "10000/1/1", "2022-1-5", "2022/1", "2022/1/5x",
                          "", "2024/2/30", "1900/2/29"}) {
    EXPECT_FALSE(ParseShortDate(bad, d)) << bad;
  }
  EXPECT_TRUE(ParseShortDate("2024/2/29", d));
  // 2000 is divisible by 400, so February 29 exists, as it does in 2024.
  EXPECT_TRUE(ParseShortDate("2000/2/29", d));
}

TEST(LocaleFormats, TimesWriteAndParse) {
  EXPECT_EQ(FormatLongTime({13, 4, 5, 0}), "13:04:05");
  // The second argument adds milliseconds, padded to three digits.
  EXPECT_EQ(FormatLongTime({0, 0, 0, 7}, true), "00:00:00.007");
  struct Case {
    const char* text;
    bool ok;
    int h, m, s, ms;
  } cases[] = {
      {"13:04:05", true, 13, 4, 5, 0},
      {"1:02", true, 1, 2, 0, 0},
      {"23:59:59.999", true, 23, 59, 59, 999},
      {"00:00:00.5", true, 0, 0, 0, 500},
      {"PM 03:04:05", true, 15, 4, 5, 0},
      {"03:04:05 am", true, 3, 4, 5, 0},
      {"12:00:00 AM", true, 0, 0, 0, 0},
      {"\xA4\x55\xA4\xC8 12:30:00", true, 12, 30, 0, 0},  // PM designator of the code page
      {"\xA4\x57\xA4\xC8 11:30:00", true, 11, 30, 0, 0},
      {"24:00:00", false, 0, 0, 0, 0},
      {"13:60", false, 0, 0, 0, 0},
      {"13:00 PM", false, 0, 0, 0, 0},
      {"13", false, 0, 0, 0, 0},
      {"1:2:3.1234", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TTimeParts t;
    EXPECT_EQ(ParseTime(c.text, t), c.ok) << c.text;
    // The parts of a rejected text are not checked.
    if (!c.ok) continue;
    EXPECT_EQ(t.Hour, c.h) << c.text;
    EXPECT_EQ(t.Minute, c.m) << c.text;
    EXPECT_EQ(t.Second, c.s) << c.text;
    EXPECT_EQ(t.Millisecond, c.ms) << c.text;
  }
}

// ParseDateTime reports through two flags which parts were present. The text may hold a date, a
// time, or both separated by a blank.
TEST(LocaleFormats, DateTimeParts) {
  TDateParts d;
  TTimeParts t;
  bool hasDate = false, hasTime = false;
  ASSERT_TRUE(ParseDateTime("2022/1/5 13:04:05", d, t, hasDate, hasTime));
  EXPECT_TRUE(hasDate && hasTime);
  EXPECT_EQ(t.Hour, 13);
  ASSERT_TRUE(ParseDateTime("2022/1/5", d, t, hasDate, hasTime));
  EXPECT_TRUE(hasDate && !hasTime);
  ASSERT_TRUE(ParseDateTime("06:00", d, t, hasDate, hasTime));
  EXPECT_TRUE(!hasDate && hasTime);
  // A bad time part fails the whole text even though the date is valid.
  EXPECT_FALSE(ParseDateTime("2022/1/5 25:00", d, t, hasDate, hasTime));
  EXPECT_FALSE(ParseDateTime("yesterday", d, t, hasDate, hasTime));
}

TEST(LocaleFormats, GeneralFloatFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {12.5, "12.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e15, "1E15"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {-1e300, "-1E300"},
      {100.0, "100"},
      {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloatGeneral(c.value), c.text) << c.value;
  // The second argument sets the significant digits, so 3 gives 3.14.
  EXPECT_EQ(FormatFloatGeneral(3.14159265, 3), "3.14");
}

TEST(LocaleFormats, FloatTextRoundTripsAtFifteenDigits) {
  const double values[] = {12.5, -2.25, 0.1, 1.0 / 3.0, 1e15, 1.5e-7, 44927.75, 9.87654321e-300, 1e308};
  for (double v : values) {
    double back = 0;
    const std::string text = FormatFloatGeneral(v);
    // Formatting to 15 digits, parsing and formatting again must give the same text. The value may
    // still differ from the original by up to the relative error of 15 digits.
    ASSERT_TRUE(ParseFloat(text, back)) << text;
    EXPECT_EQ(FormatFloatGeneral(back), text);
    // The allowed difference scales with the value, since the rounding is to significant digits.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}

TEST(LocaleFormats, ParseFloatSyntax) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {" 12.5 ", true, 12.5}, {"-3", true, -3},     {"+.5", true, 0.5},  {"5.", true, 5},
      {"1e3", true, 1000},    {"1E-2", true, 0.01}, {"1e-400", true, 0}, {"", false, 0},
      {"1,5", false, 0},      {"1e", false, 0},     {"1e999", false, 0}, {"abc", false, 0},
      {"1.2.3", false, 0},    {"- 1", false, 0},    {".", false, 0},     {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    // Filled with a value no accepted case produces, so an untouched output shows up.
    double v = -99;
    EXPECT_EQ(ParseFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(LocaleFormats, CurrencyAmounts) {
  // 125000 ten-thousandths is 12.5000, written without trailing zeros.
  EXPECT_EQ(FormatCurrencyAmount(125000), "12.5");
  EXPECT_EQ(FormatCurrencyAmount(123400), "12.34");
  EXPECT_EQ(FormatCurrencyAmount(-1), "-0.0001");
  EXPECT_EQ(FormatCurrencyAmount(0), "0");
  EXPECT_EQ(FormatCurrencyAmount(10000), "1");
  // The most negative int64 is written in full without overflow, sign included.
  EXPECT_EQ(FormatCurrencyAmount(std::numeric_limits<std::int64_t>::min()), "-922337203685477.5808");
}

}  // namespace
}  // namespace zam

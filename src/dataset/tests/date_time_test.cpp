/*
 * Checks day numbers and date-time numbers. EncodeDayNumber gives 0001/1/1 day 1 and 1899/12/30
 * day kDateDelta. SplitDateTime turns a floating date-time into a day number and a millisecond of
 * the day, and JoinDateTime reverses it. A randomized test compares the split with RoundTiesEven.
 * Text formatting and parsing and SQL timestamp conversion are checked with fixed examples.
 */
#include "dataset/date_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

#include "platform/exceptions.h"
#include "platform/rounding.h"

namespace zam {
namespace {

TEST(DateTime, DayNumbers) {
  EXPECT_EQ(EncodeDayNumber({1, 1, 1}), 1);
  EXPECT_EQ(EncodeDayNumber({1899, 12, 30}), kDateDelta);
  EXPECT_EQ(EncodeDayNumber({2023, 1, 1}), kDateDelta + 44927);
  EXPECT_EQ(EncodeDayNumber({9999, 12, 31}), 3652059);
  // Days 59 and 60 fall on either side of the end of February in year 1, and 3652059 is the last
  // day the encoding accepts.
  for (std::int64_t day : {1LL, 59LL, 60LL, 693594LL, 730120LL, 3652059LL}) {
    const TDateParts d = DecodeDayNumber(day);
    EXPECT_EQ(EncodeDayNumber(d), day);
  }
}

// The whole part is a day offset from kDateDelta, and the fraction times kMSecsPerDay is the
// millisecond of the day. For 44927.75 that is 0.75 × 86400000 = 64800000 ms. For -1.25 the day is
// kDateDelta - 1, and the 0.25 fraction gives 21600000 ms on the positive side, which JoinDateTime
// turns back into -1.25. NaN and values too large to split return false.
TEST(DateTime, SplitAndJoinIncludingNegativeNumbers) {
  struct Case {
    double number;
    std::int32_t day;
    std::int32_t ms;
    double back;
  } cases[] = {
      {44927.75, kDateDelta + 44927, 64800000, 44927.75},
      {-1.25, kDateDelta - 1, 21600000, -1.25},
      {-0.25, kDateDelta, 21600000, 0.25},  // no whole day backwards: the sign is lost
      {0.5000000001, kDateDelta, 43200000, 0.5},
      {0.0, kDateDelta, 0, 0.0},
      {-693593.0, 1, 0, -693593.0},
      {1.0 / 86400000.0 * 0.5, kDateDelta, 0, 0.0},  // half a millisecond: ties to even
      {1.5 / 86400000.0, kDateDelta, 2, 2.0 / 86400000.0},
  };
  for (const auto& c : cases) {
    std::int32_t day = 0, ms = 0;
    ASSERT_TRUE(SplitDateTime(c.number, day, ms)) << c.number;
    EXPECT_EQ(day, c.day) << c.number;
    EXPECT_EQ(ms, c.ms) << c.number;
    EXPECT_EQ(JoinDateTime(day, ms), c.back) << c.number;
  }
  std::int32_t day = 0, ms = 0;
  EXPECT_FALSE(SplitDateTime(NAN, day, ms));
  EXPECT_FALSE(SplitDateTime(1e12, day, ms));
}

// The split rounds the milliseconds as RoundTiesEven does, across the
// whole range it accepts, ties (exact half milliseconds) included.
TEST(DateTime, SplitRoundsAsTheSharedRounding) {
  // The fixed seed makes the run repeatable. Case 0 draws exact half-millisecond ties within ±1e12
  // ms, case 1 draws 53-bit mantissas scaled from tiny fractions up to large values, and case 2
  // draws whole milliseconds up to ±9e16, some of which go past the accepted limit.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    double scaled;
    switch (i % 3) {
      case 0:
        scaled = static_cast<double>(static_cast<std::int64_t>(rng() % 2000000000000ULL) - 1000000000000LL) + 0.5;
        break;
      case 1:
        scaled = std::ldexp(static_cast<double>(rng() % (1ULL << 53)), static_cast<int>(rng() % 60) - 52);
        break;
      default:
        scaled = static_cast<double>(static_cast<std::int64_t>(rng() % 180000000000000000ULL) - 90000000000000000LL);
        break;
    }
    if (rng() % 2) scaled = -scaled;
    const double number = scaled / static_cast<double>(kMSecsPerDay);
    // Dividing and then multiplying back need not restore scaled exactly, so the expected values
    // are built from product.
    const double product = number * static_cast<double>(kMSecsPerDay);
    std::int32_t day = 0, ms = 0;
    const bool ok = SplitDateTime(number, day, ms);
    if (std::fabs(product) > 9.0e16) {
      ASSERT_FALSE(ok) << number;
      continue;
    }
    const std::int64_t m = RoundTiesEven(product);
    const std::int64_t magnitude = m < 0 ? -m : m;
    // Days are truncated toward zero from the rounded magnitude, and milliseconds are the
    // magnitude modulo a day. A negative number therefore still yields non-negative milliseconds.
    const std::int64_t days = (m < 0 ? -(magnitude / kMSecsPerDay) : magnitude / kMSecsPerDay) + kDateDelta;
    if (days < INT32_MIN || days > INT32_MAX) {
      ASSERT_FALSE(ok) << number;
      continue;
    }
    ASSERT_TRUE(ok) << number;
    ASSERT_EQ(day, days) << number;
    ASSERT_EQ(ms, magnitude % kMSecsPerDay) << number;
  }
}

// Dates print as year/month/day without padding, while times are zero-padded. DateTimeText leaves
// the time out when its whole seconds are zero. A time-only text parses to a fraction of a day, as
// 06:00 gives 0.25. An impossible day such as February 30 is rejected with an EConvertError naming
// the text.
TEST(DateTime, Texts) {
  EXPECT_EQ(DateText(kDateDelta + 44927), "2023/1/1");
  EXPECT_EQ(TimeText(64800000), "18:00:00");
  EXPECT_EQ(DateTimeText(kDateDelta, 0), "1899/12/30");
  EXPECT_EQ(DateTimeText(kDateDelta, 999), "1899/12/30");  // milliseconds alone are not shown
  EXPECT_EQ(DateTimeText(kDateDelta, 1000), "1899/12/30 00:00:01");
  EXPECT_EQ(StrToDateTime("2023/1/1 18:00:00"), 44927.75);
  EXPECT_EQ(StrToDateTime("06:00"), 0.25);
  EXPECT_EQ(DateTimeToStr(-1.25), "1899/12/29 06:00:00");
  EXPECT_EQ(StrToDateTime(DateTimeToStr(-1.25)), -1.25);
  try {
    StrToDateTime("2023/2/30");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'2023/2/30' is not a valid date and time");
  }
}

// Milliseconds appear in the text only when non-zero. Month 13 cannot convert. -700000 lies before
// day 1 (number -693593), so it cannot become a timestamp.
TEST(DateTime, SQLTimeStamps) {
  const TSQLTimeStamp ts{2022, 1, 5, 13, 4, 5, 7};
  EXPECT_EQ(SQLTimeStampToStr(ts), "2022/1/5 13:04:05.007");
  EXPECT_EQ(StrToSQLTimeStamp("2022/1/5 13:04:05.007"), ts);
  EXPECT_EQ(SQLTimeStampToStr({2022, 1, 5, 0, 0, 0, 0}), "2022/1/5 00:00:00");
  EXPECT_EQ(DateTimeToSQLTimeStamp(SQLTimeStampToDateTime(ts)), ts);
  EXPECT_THROW(SQLTimeStampToDateTime({2022, 13, 1, 0, 0, 0, 0}), EConvertError);
  EXPECT_THROW(DateTimeToSQLTimeStamp(-700000.0), EConvertError);
  EXPECT_THROW(StrToSQLTimeStamp("soon"), EConvertError);
}

}  // namespace
}  // namespace zam

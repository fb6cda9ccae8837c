/*
 * Tests the conversion between date-time parts and a double that counts days, with the time of day
 * as its fraction, and also tests Now(). Fixed cases are checked both ways, and invalid parts or
 * values must throw. Now() is checked against the local time of the system clock, once and then in
 * a loop lasting more than a second.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/exceptions.h"
#include "platform/local_time.h"

namespace zam {
namespace {

// Day 0 is 1899-12-30 at midnight. For negative values the whole part counts days back while the
// fraction still adds time forward: -1.25 is 1899-12-29 at 06:00, one day back plus a quarter day.
TEST(Clock, EncodeDecode) {
  struct Case {
    DateTimeParts parts;
    double value;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},       {{2022, 1, 1, 12, 0, 0, 0}, 44562.5},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},     {{1900, 3, 1, 18, 0, 0, 0}, 61.75},
      {{2000, 2, 29, 0, 0, 0, 0}, 36585.0},    {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
      {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value) << c.value;
    EXPECT_EQ(DecodeDateTime(c.value), c.parts) << c.value;
  }
  // Milliseconds survive a round trip, here 999 of them just before midnight.
  const DateTimeParts withMs{2022, 12, 31, 23, 59, 59, 999};
  EXPECT_EQ(DecodeDateTime(EncodeDateTime(withMs)), withMs);
  // Less than half a millisecond before midnight rounds into the next day.
  EXPECT_EQ(DecodeDateTime(44561.0 + (86400000 - 0.4) / 86400000.0), (DateTimeParts{2022, 1, 1, 0, 0, 0, 0}));
}

// Each case breaks one rule: 29 February in a non-leap year, month 13, hour 24, or 1000
// milliseconds. The values 1e10 days and NaN cannot be decoded.
TEST(Clock, InvalidParts) {
  EXPECT_THROW(EncodeDateTime({2021, 2, 29, 0, 0, 0, 0}), EConvertError);
  EXPECT_THROW(EncodeDateTime({2022, 13, 1, 0, 0, 0, 0}), EConvertError);
  EXPECT_THROW(EncodeDateTime({2022, 1, 1, 24, 0, 0, 0}), EConvertError);
  EXPECT_THROW(EncodeDateTime({2022, 1, 1, 0, 0, 0, 1000}), EConvertError);
  EXPECT_THROW(DecodeDateTime(1e10), EConvertError);
  EXPECT_THROW(DecodeDateTime(NAN), EConvertError);
}

// Now() must fall within five seconds after the whole second read just before it. Its fraction
// times 86400000 must be a whole number of milliseconds to within 1e-3.
TEST(Clock, NowIsLocalTime) {
  const std::time_t before = std::time(nullptr);
  const double now = Now();
  const std::tm local = LocalTime(before);
  const double expected = EncodeDateTime(
      {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0});
  EXPECT_GE(now, expected);
  EXPECT_LT(now, expected + 5.0 / 86400);
  const double ms = (now - std::floor(now)) * 86400000;
  EXPECT_NEAR(ms, std::round(ms), 1e-3);  // whole milliseconds
}

// Now() of every call over more than a second (so across second
// boundaries, where its local date and time are converted again) lies
// between the local times of the system clock read just before and just
// after it, computed in full.
TEST(Clock, NowAcrossSeconds) {
  // Gives the local time of a system clock reading to the millisecond. Seconds round toward minus
  // infinity, so times before the epoch keep a millisecond part from 0 to 999: -1 ms gives second
  // -1 and 999 ms. A second of 60 is held at 59.
  const auto localMs = [](std::chrono::system_clock::time_point t) {
    const std::int64_t ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const std::tm local = LocalTime(static_cast<std::time_t>(seconds));
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms - seconds * 1000)});
  };
  const auto start = std::chrono::steady_clock::now();
  int secondsSeen = 0;
  double previous = 0;
  // The first call always counts as a change, since previous starts at 0. Running for 1.3 seconds
  // of steady time crosses at least one boundary of the whole second, so secondsSeen reaches at
  // least 2.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1300)) {
    const double before = localMs(std::chrono::system_clock::now());
    const double now = Now();
    const double after = localMs(std::chrono::system_clock::now());
    ASSERT_GE(now, before);
    ASSERT_LE(now, after);
    if (std::floor(now * 86400) != std::floor(previous * 86400)) ++secondsSeen;
    previous = now;
  }
  EXPECT_GE(secondsSeen, 2);
}

}  // namespace
}  // namespace zam

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "platform/exceptions.h"
#include "platform/local_time.h"

namespace zam {
namespace {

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
  const DateTimeParts withMs{2022, 12, 31, 23, 59, 59, 999};
  EXPECT_EQ(DecodeDateTime(EncodeDateTime(withMs)), withMs);
  // Less than half a millisecond before midnight rounds into the next day.
  EXPECT_EQ(DecodeDateTime(44561.0 + (86400000 - 0.4) / 86400000.0), (DateTimeParts{2022, 1, 1, 0, 0, 0, 0}));
}

TEST(Clock, InvalidParts) {
  EXPECT_THROW(EncodeDateTime({2021, 2, 29, 0, 0, 0, 0}), EConvertError);
  EXPECT_THROW(EncodeDateTime({2022, 13, 1, 0, 0, 0, 0}), EConvertError);
  EXPECT_THROW(EncodeDateTime({2022, 1, 1, 24, 0, 0, 0}), EConvertError);
  EXPECT_THROW(EncodeDateTime({2022, 1, 1, 0, 0, 0, 1000}), EConvertError);
  EXPECT_THROW(DecodeDateTime(1e10), EConvertError);
  EXPECT_THROW(DecodeDateTime(NAN), EConvertError);
}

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

}  // namespace
}  // namespace zam

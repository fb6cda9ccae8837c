/*
 * Tests RoundTiesEven, which rounds a double or long double to the nearest int64 and sends exact
 * halves to the even neighbour. Values whose result would not fit in int64, and infinities and
 * NaN, throw EOverflow.
 */
#include "platform/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/exceptions.h"

namespace zam {
namespace {

TEST(Rounding, TiesToEven) {
  struct Case {
    double x;
    std::int64_t expected;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {0.49999999999999994, 0},
      {2.5000000000000004, 3},
      {-2.6, -3},
      {1e15 + 0.5, 1000000000000000},
      {4503599627370497.0, 4503599627370497},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTiesEven(c.x), c.expected) << c.x;
    // The long double overload must agree with the double one on each case.
    EXPECT_EQ(RoundTiesEven(static_cast<long double>(c.x)), c.expected) << c.x;
  }
  EXPECT_EQ(RoundTiesEven(2.5L), 2);
  EXPECT_EQ(RoundTiesEven(-7.5L), -8);
  EXPECT_EQ(RoundTiesEven(9223372036854775806.5L), 9223372036854775806);
  // The tie goes to the even neighbour 2^63, which does not fit in int64.
  EXPECT_THROW(RoundTiesEven(9223372036854775807.5L), EOverflow);  // ties up to 2^63
}

TEST(Rounding, OutOfRangeOverflows) {
  // 2^63 is one past the int64 maximum, and -9223372036854777856 is the next double below -2^63.
  const double bad[] = {9223372036854775808.0,
                        -9223372036854777856.0,
                        1e300,
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (double x : bad) {
    EXPECT_THROW(RoundTiesEven(x), EOverflow) << x;
    EXPECT_THROW(RoundTiesEven(static_cast<long double>(x)), EOverflow) << x;
  }
}

}  // namespace
}  // namespace zam

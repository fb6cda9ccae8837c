#pragma once
// Float to integer rounding used everywhere a float becomes an integer:
// to the nearest integer, ties to even.

#include <cstdint>

namespace zam {

// Rounds to nearest, ties to even. Throws EOverflow if the result does not
// fit in 64 bits or x is not finite.
std::int64_t RoundTiesEven(double x);
std::int64_t RoundTiesEven(long double x);

}  // namespace zam

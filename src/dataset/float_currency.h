#pragma once
// FloatToCurrency: the currency count (ten-thousandths) of a float.

#include <cmath>
#include <cstdint>

#include "platform/rounding.h"

namespace zam {

// value x 10000 rounded to the nearest integer, ties to even, as from the
// exact product; EOverflow (RoundTiesEven) when it is not finite or does
// not fit 64 bits.
//
// The exact product needs at most 63 significant bits, so the extended
// precision product is exact; the double product p is within half an ulp
// of it. When p is far enough from a half-integer (more than an ulp) both
// round to the same integer and p decides, without extended precision.
inline std::int64_t FloatToCurrency(double value) {
  const double p = value * 10000.0;
  const double magnitude = std::fabs(p);
  if (magnitude < 0x1p50) {
    auto whole = static_cast<std::int64_t>(p);               // toward zero
    if (static_cast<double>(whole) > p) --whole;             // floor
    const double fraction = p - static_cast<double>(whole);  // exact, in [0, 1)
    if (std::fabs(fraction - 0.5) > magnitude * 0x1p-51) return fraction < 0.5 ? whole : whole + 1;
  }
  return RoundTiesEven(static_cast<long double>(value) * 10000.0L);
}

}  // namespace zam

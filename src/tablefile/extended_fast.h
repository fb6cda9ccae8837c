#pragma once
// Quick forms of the extended-float conversions for normal numbers on
// hosts whose long double is the 80-bit extended format itself; other
// values and hosts take the portable conversions of platform/extended.h.
// The results are the same.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/extended.h"

namespace zam {

inline bool LoadNormalExtended(const Extended& e, long double& x) noexcept {
  if constexpr (std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10) {
    const std::uint16_t exponent = static_cast<std::uint16_t>((e.bytes[9] & 0x7F) << 8 | e.bytes[8]);
    if (exponent == 0 || exponent == 0x7FFF || (e.bytes[7] & 0x80) == 0) return false;
    x = 0.0L;
    std::memcpy(&x, e.bytes, 10);
    return true;
  } else {
    (void)e;
    (void)x;
    return false;
  }
}

// The nearest double, ties to even.
inline double FastExtendedToDouble(const Extended& e) {
  long double x;
  if (LoadNormalExtended(e, x)) return static_cast<double>(x);
  return ExtendedToDouble(e);
}

// value x 10000 rounded to 64 significant bits, then to the nearest
// integer, ties to even; EOverflow out of range (by the portable form).
inline std::int64_t FastExtendedToCurrency(const Extended& e) {
  long double x;
  if (LoadNormalExtended(e, x)) {
    const long double scaled = x * 10000.0L;
    if (scaled > -9.2e18L && scaled < 9.2e18L) return static_cast<std::int64_t>(std::llrint(scaled));
  }
  return ExtendedToCurrency(e);
}

}  // namespace zam

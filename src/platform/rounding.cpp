#include "platform/rounding.h"

#include <cmath>

#include "platform/exceptions.h"

namespace zam {
namespace {

template <typename F>
std::int64_t RoundTiesEvenImpl(F x) {
  if (!std::isfinite(x)) throw EOverflow("Floating point overflow");
  F r = std::floor(x);
  const F diff = x - r;  // exact: x and floor(x) share the exponent range
  if (diff > F(0.5) || (diff == F(0.5) && std::fmod(r, F(2)) != F(0))) r += F(1);
  // The int64 range is [-2^63, 2^63); both bounds are exact in F.
  const F limit = F(9223372036854775808.0);
  if (r < -limit || r >= limit) throw EOverflow("Floating point overflow");
  return static_cast<std::int64_t>(r);
}

}  // namespace

std::int64_t RoundTiesEven(double x) { return RoundTiesEvenImpl(x); }
std::int64_t RoundTiesEven(long double x) { return RoundTiesEvenImpl(x); }

}  // namespace zam

/*
 * Breaks a time_t into local calendar fields using reentrant localtime_r.
 */
#include "platform/local_time.h"

namespace zam {

std::tm LocalTime(std::time_t seconds) noexcept {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace zam

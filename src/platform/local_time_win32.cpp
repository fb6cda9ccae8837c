/*
 * Breaks a time_t into local calendar fields through localtime_s, which takes its destination
 * first.
 */
#include "platform/local_time.h"

namespace zam {

std::tm LocalTime(std::time_t seconds) noexcept {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

}  // namespace zam

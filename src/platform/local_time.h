#pragma once
// The broken-down local time of a moment, in the system's time zone:
// localtime_r on POSIX systems (local_time_posix.cpp), localtime_s on
// Windows (local_time_win32.cpp).

#include <ctime>

namespace zam {

std::tm LocalTime(std::time_t seconds) noexcept;

}  // namespace zam

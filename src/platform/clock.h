#pragma once
// Date-time numbers: days since 1899-12-30 with the time of day as the
// fraction. Before 1899-12-30 the whole part counts days back and the
// fraction still adds the time of day in absolute value (-1.25 is
// 1899-12-29 06:00).

#include <cstdint>

namespace zam {

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// The system clock's local date and time, to the millisecond.
double Now();

// EConvertError "Invalid argument to date encode" for a date outside
// 0001-01-01..9999-12-31 or not in the calendar, "Invalid argument to time
// encode" for a time outside 00:00:00.000..23:59:59.999.
double EncodeDateTime(const DateTimeParts& parts);
// The parts of a date-time number, rounded to the millisecond.
// EConvertError for a value outside 0001-01-01..9999-12-31.
DateTimeParts DecodeDateTime(double dateTime);

}  // namespace zam

#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/exceptions.h"
#include "platform/local_time.h"
#include "platform/rounding.h"

namespace zam {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);
const std::int64_t kFirstDay = DaysFromCivil(1, 1, 1) - kEpochDays;
const std::int64_t kLastDay = DaysFromCivil(9999, 12, 31) - kEpochDays;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

double Combine(std::int64_t day, std::int64_t msOfDay) {
  const double time = static_cast<double>(msOfDay) / kMsPerDay;
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

// EncodeDateTime's checks, then the day and the milliseconds of the day.
void EncodeParts(const DateTimeParts& p, std::int64_t& day, std::int64_t& ms) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysInMonth(p.year, p.month))
    throw EConvertError("Invalid argument to date encode");
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
      p.millisecond < 0 || p.millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  day = DaysFromCivil(p.year, p.month, p.day) - kEpochDays;
  ms = ((p.hour * 60 + p.minute) * 60 + p.second) * std::int64_t{1000} + p.millisecond;
}

}  // namespace

double Now() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t totalMs = std::chrono::floor<std::chrono::milliseconds>(sinceEpoch).count();
  const std::int64_t wholeSeconds = totalMs >= 0 ? totalMs / 1000 : (totalMs - 999) / 1000;
  // The local day and time of the last second converted, per thread. The
  // local time is a function of the whole second (zone offsets and their
  // changes are whole seconds), and LocalTime reads the zone the C library
  // keeps, which changes only when it is set again.
  struct LocalSecond {
    bool valid = false;
    std::int64_t second = 0;
    std::int64_t day = 0;
    std::int64_t msOfDay = 0;  // at the start of the second
  };
  thread_local LocalSecond last;
  if (!last.valid || last.second != wholeSeconds) {
    last.valid = false;
    const std::tm local = LocalTime(static_cast<time_t>(wholeSeconds));
    DateTimeParts p;
    p.year = local.tm_year + 1900;
    p.month = local.tm_mon + 1;
    p.day = local.tm_mday;
    p.hour = local.tm_hour;
    p.minute = local.tm_min;
    p.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
    p.millisecond = 0;                                 // any millisecond passes the same checks
    EncodeParts(p, last.day, last.msOfDay);
    last.second = wholeSeconds;
    last.valid = true;
  }
  return Combine(last.day, last.msOfDay + (totalMs - wholeSeconds * 1000));
}

double EncodeDateTime(const DateTimeParts& p) {
  std::int64_t day = 0, ms = 0;
  EncodeParts(p, day, ms);
  return Combine(day, ms);
}

DateTimeParts DecodeDateTime(double dateTime) {
  if (!std::isfinite(dateTime) || dateTime < static_cast<double>(kFirstDay) - 1 ||
      dateTime > static_cast<double>(kLastDay) + 1)
    throw EConvertError("Invalid argument to date decode");
  std::int64_t day = static_cast<std::int64_t>(std::trunc(dateTime));
  std::int64_t ms = RoundTiesEven(std::fabs(dateTime - static_cast<double>(day)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounded up to the next midnight
    ms -= kMsPerDay;
    ++day;
  }
  if (day < kFirstDay || day > kLastDay) throw EConvertError("Invalid argument to date decode");
  DateTimeParts p;
  CivilFromDays(day + kEpochDays, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

}  // namespace zam

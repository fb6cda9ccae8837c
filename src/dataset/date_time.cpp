/*
 * Converts between calendar dates, day numbers (0001-01-01 is 1), milliseconds since midnight and
 * the double date-time number whose whole part counts days from kDateDelta. SplitDateTime and
 * JoinDateTime move that number to and from a day-number and millisecond pair. The text and SQL
 * time stamp functions use the same pair as their middle step, decoding it into calendar parts or
 * encoding parsed parts back. No function keeps any state.
 */
#include "dataset/date_time.h"

#include <cmath>
#include <limits>

#include "platform/exceptions.h"

namespace zam {
namespace {

// Days from 0001-01-01 (day number 1) to 1970-01-01.
constexpr std::int64_t kUnixEpochDayNumber = 719163;

}  // namespace

std::int64_t EncodeDayNumber(const TDateParts& date) noexcept {
  // Days since 1970-01-01 of a proleptic Gregorian date.
  std::int64_t y = date.Year;
  const int m = date.Month;
  // The year is treated as starting in March, so January and February count with the previous year
  // and a leap day falls at the year's end.
  y -= m <= 2;
  // Subtracting 399 first makes the truncating division round down for negative years: y = -1
  // gives era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Maps March..February to 0..11; (153 * index + 2) / 5 gives the days before that month, e.g.
  // April is (153 + 2) / 5 = 31.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.Day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Traced for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080; 584388 + 135080 - 719468
  // is 0, plus kUnixEpochDayNumber gives day number 719163.
  return era * 146097 + doe - 719468 + kUnixEpochDayNumber;
}

TDateParts DecodeDayNumber(std::int64_t dayNumber) noexcept {
  // z counts days from 0000-03-01; day number 719163 gives z 719468.
  const std::int64_t z = dayNumber - kUnixEpochDayNumber + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The three subtractions remove leap days so that dividing by 365 gives the year of the era,
  // also on the era's last day, 146096.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // Traced for z 719468: doe 135080, yoe 369, doy 306, mp 10, day 1, month 1, year 369 + 1600 + 1
  // = 1970.
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  return TDateParts{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

TTimeParts DecodeTimeMs(std::int32_t ms) noexcept {
  TTimeParts t;
  // Expects 0..86399999; 45296789 splits into 789 ms, 56 s, 34 min and 12 h.
  t.Millisecond = ms % 1000;
  ms /= 1000;
  t.Second = ms % 60;
  ms /= 60;
  t.Minute = ms % 60;
  t.Hour = ms / 60;
  return t;
}

std::int32_t EncodeTimeMs(const TTimeParts& time) noexcept {
  return ((time.Hour * 60 + time.Minute) * 60 + time.Second) * 1000 + time.Millisecond;
}

bool SplitDateTime(double number, std::int32_t& dayNumber, std::int32_t& ms) noexcept {
  if (!std::isfinite(number)) return false;
  const double scaled = number * static_cast<double>(kMSecsPerDay);
  // Day numbers must fit 32 bits; this bound also keeps the rounding exact.
  if (std::fabs(scaled) > 9.0e16) return false;
  // RoundTiesEven's rounding in line (this runs once per date-time value
  // stored): within the bound the floor converts to 64 bits exactly.
  double floor = std::floor(scaled);
  const double diff = scaled - floor;
  // Ties go to the even millisecond: 2.5 becomes 2 and 3.5 becomes 4.
  if (diff > 0.5 || (diff == 0.5 && (static_cast<std::int64_t>(floor) & 1) != 0)) floor += 1.0;
  const std::int64_t m = static_cast<std::int64_t>(floor);
  const std::int64_t magnitude = m < 0 ? -m : m;
  // Whole days come from the magnitude and then take the sign, so the time always counts forward
  // from midnight: -1.25 gives magnitude 108000000, day kDateDelta - 1 and 21600000 ms (06:00);
  // -0.25 and 0.25 both give kDateDelta at 06:00.
  std::int64_t days = magnitude / kMSecsPerDay;
  if (m < 0) days = -days;
  days += kDateDelta;
  if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  dayNumber = static_cast<std::int32_t>(days);
  ms = static_cast<std::int32_t>(magnitude % kMSecsPerDay);
  return true;
}

double JoinDateTime(std::int64_t dayNumber, std::int32_t ms) noexcept {
  const std::int64_t days = dayNumber - kDateDelta;
  const double fraction = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  // Undoes the sign rule: day kDateDelta - 1 with 21600000 ms gives -1 - 0.25 = -1.25.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

void SplitNativeDateTime(double native, std::int32_t& dayNumber, std::int32_t& ms) noexcept {
  if (!std::isfinite(native)) return;
  // Floor division keeps the time positive for negative values: native -1 gives day -1 and
  // 86399999 ms.
  const double days = std::floor(native / static_cast<double>(kMSecsPerDay));
  if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max()) return;
  dayNumber = static_cast<std::int32_t>(days);
  const double rest = native - days * static_cast<double>(kMSecsPerDay);
  // Clamps the remainder into one day so floating-point error cannot yield a time outside
  // 0..86399999.
  ms = static_cast<std::int32_t>(rest < 0 ? 0 : (rest >= kMSecsPerDay ? kMSecsPerDay - 1 : rest));
}

std::string DateText(std::int64_t dayNumber) { return FormatShortDate(DecodeDayNumber(dayNumber)); }

std::string TimeText(std::int32_t ms) { return FormatLongTime(DecodeTimeMs(ms)); }

std::string DateTimeText(std::int64_t dayNumber, std::int32_t ms) {
  std::string text = DateText(dayNumber);
  const TTimeParts t = DecodeTimeMs(ms);
  // Milliseconds alone do not keep the time: 500 ms on a date prints only the date.
  if (t.Hour != 0 || t.Minute != 0 || t.Second != 0) {
    text += ' ';
    text += FormatLongTime(t);
  }
  return text;
}

bool ParseDateText(std::string_view text, std::int32_t& dayNumber) noexcept {
  TDateParts d;
  if (!ParseShortDate(text, d)) return false;
  dayNumber = static_cast<std::int32_t>(EncodeDayNumber(d));
  return true;
}

bool ParseTimeText(std::string_view text, std::int32_t& ms) noexcept {
  TTimeParts t;
  if (!ParseTime(text, t)) return false;
  ms = EncodeTimeMs(t);
  return true;
}

bool ParseDateTimeText(std::string_view text, std::int32_t& dayNumber, std::int32_t& ms) noexcept {
  TDateParts d;
  TTimeParts t;
  bool hasDate = false, hasTime = false;
  if (!ParseDateTime(text, d, t, hasDate, hasTime)) return false;
  // Time-only text gets kDateDelta, so JoinDateTime then yields just the fraction of the day.
  dayNumber = hasDate ? static_cast<std::int32_t>(EncodeDayNumber(d)) : kDateDelta;
  ms = EncodeTimeMs(t);
  return true;
}

double StrToDateTime(std::string_view text) {
  std::int32_t day = 0, ms = 0;
  if (!ParseDateTimeText(text, day, ms)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  }
  return JoinDateTime(day, ms);
}

std::string DateTimeToStr(double number) {
  std::int32_t day = 0, ms = 0;
  if (!SplitDateTime(number, day, ms)) throw EConvertError("Invalid argument to date encode");
  return DateTimeText(day, ms);
}

bool IsValidSQLTimeStamp(const TSQLTimeStamp& ts) noexcept {
  // Fractions is already in milliseconds and is bounded on its own, so the time is checked with 0
  // ms.
  TTimeParts t{ts.Hour, ts.Minute, ts.Second, 0};
  return IsValidDate(ts.Year, ts.Month, ts.Day) && IsValidTime(t) && ts.Fractions < 1000;
}

double SQLTimeStampToDateTime(const TSQLTimeStamp& ts) {
  if (!IsValidSQLTimeStamp(ts)) throw EConvertError("Invalid SQL date/time values");
  const std::int64_t day = EncodeDayNumber(TDateParts{ts.Year, ts.Month, ts.Day});
  const TTimeParts t{ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions)};
  return JoinDateTime(day, EncodeTimeMs(t));
}

TSQLTimeStamp MakeSQLTimeStamp(const TDateParts& d, const TTimeParts& t) {
  TSQLTimeStamp ts;
  ts.Year = static_cast<std::int16_t>(d.Year);
  ts.Month = static_cast<std::uint16_t>(d.Month);
  ts.Day = static_cast<std::uint16_t>(d.Day);
  ts.Hour = static_cast<std::uint16_t>(t.Hour);
  ts.Minute = static_cast<std::uint16_t>(t.Minute);
  ts.Second = static_cast<std::uint16_t>(t.Second);
  ts.Fractions = static_cast<std::uint32_t>(t.Millisecond);
  return ts;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(double number) {
  std::int32_t day = 0, ms = 0;
  // Day numbers 1..3652059 keep the decoded year within 1..9999, so it fits the stamp's int16
  // Year.
  if (!SplitDateTime(number, day, ms) || day < 1 || day > 3652059) {
    throw EConvertError("Invalid SQL date/time values");
  }
  const TDateParts d = DecodeDayNumber(day);
  const TTimeParts t = DecodeTimeMs(ms);
  return MakeSQLTimeStamp(d, t);
}

std::string SQLTimeStampToStr(const TSQLTimeStamp& ts) {
  std::string text = FormatShortDate(TDateParts{ts.Year, ts.Month, ts.Day});
  text += ' ';
  const TTimeParts t{ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions)};
  text += FormatLongTime(t, ts.Fractions != 0);
  return text;
}

TSQLTimeStamp StrToSQLTimeStamp(std::string_view text) {
  TDateParts d;
  TTimeParts t;
  bool hasDate = false, hasTime = false;
  if (!ParseDateTime(text, d, t, hasDate, hasTime)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  }
  // Time-only text is placed on kDateDelta's date, 1899-12-30.
  if (!hasDate) d = DecodeDayNumber(kDateDelta);
  return MakeSQLTimeStamp(d, t);
}

}  // namespace zam

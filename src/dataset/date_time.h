#pragma once
// Dates and times as the fields keep them.
//
//   day number     0001-01-01 is 1, 1899-12-30 is 693594 (kDateDelta)
//   time           milliseconds since midnight, 0..86399999
//   date-time      number of days since 1899-12-30, the time of day as the
//                  fraction; for negative numbers the whole part counts
//                  days backwards while the fraction still runs forward
//                  from midnight (-1.25 is 1899-12-29 06:00)
//   SQL time stamp calendar parts, the fraction in milliseconds

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/locale_formats.h"

namespace zam {

inline constexpr std::int32_t kDateDelta = 693594;
inline constexpr std::int64_t kMSecsPerDay = 86400000;

// Day number <-> calendar date (proleptic Gregorian, any day number).
std::int64_t EncodeDayNumber(const TDateParts& date) noexcept;
TDateParts DecodeDayNumber(std::int64_t dayNumber) noexcept;

TTimeParts DecodeTimeMs(std::int32_t ms) noexcept;
std::int32_t EncodeTimeMs(const TTimeParts& time) noexcept;

// A date-time number split into day number and time: the number times
// 86400000 rounded to whole milliseconds (ties to even), the whole days of
// its magnitude given its sign, plus kDateDelta; the remainder of the
// magnitude is the time. False when the number is not finite or the day
// number does not fit 32 bits.
bool SplitDateTime(double number, std::int32_t& dayNumber, std::int32_t& ms) noexcept;
// The reverse: whole days (dayNumber - kDateDelta), the time's fraction
// added, or subtracted for days before 1899-12-30.
double JoinDateTime(std::int64_t dayNumber, std::int32_t ms) noexcept;
// The day number and time of a date-time field's native value
// (milliseconds since day number 0). A value that is not finite or whose
// day does not fit 32 bits leaves both as they are.
void SplitNativeDateTime(double native, std::int32_t& dayNumber, std::int32_t& ms) noexcept;

// Texts in the locale's formats. DateTimeText leaves the time out when its
// hours, minutes and seconds are all 0.
std::string DateText(std::int64_t dayNumber);
std::string TimeText(std::int32_t ms);
std::string DateTimeText(std::int64_t dayNumber, std::int32_t ms);

// Parsers; false when the text is not a valid date / time / date and time.
bool ParseDateText(std::string_view text, std::int32_t& dayNumber) noexcept;
bool ParseTimeText(std::string_view text, std::int32_t& ms) noexcept;
// A date, a time (day number kDateDelta) or both.
bool ParseDateTimeText(std::string_view text, std::int32_t& dayNumber, std::int32_t& ms) noexcept;

// The date-time number of a text, or EConvertError "'%s' is not a valid
// date and time".
double StrToDateTime(std::string_view text);
// The text of a date-time number as a date-time field writes it;
// EConvertError when the number is not a representable date-time.
std::string DateTimeToStr(double number);

struct TSQLTimeStamp {
  std::int16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint32_t Fractions = 0;  // milliseconds
  friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};
static_assert(sizeof(TSQLTimeStamp) == 16);

bool IsValidSQLTimeStamp(const TSQLTimeStamp& ts) noexcept;
// EConvertError "Invalid SQL date/time values" for an invalid stamp.
double SQLTimeStampToDateTime(const TSQLTimeStamp& ts);
// A time stamp of the given calendar date and time of day (no range check).
TSQLTimeStamp MakeSQLTimeStamp(const TDateParts& d, const TTimeParts& t);
// EConvertError for a number outside years 1..9999.
TSQLTimeStamp DateTimeToSQLTimeStamp(double number);
// "2022/1/5 13:04:05", with ".zzz" when the fraction is not 0.
std::string SQLTimeStampToStr(const TSQLTimeStamp& ts);
// EConvertError "'%s' is not a valid date and time".
TSQLTimeStamp StrToSQLTimeStamp(std::string_view text);

}  // namespace zam

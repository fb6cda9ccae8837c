#pragma once
// The locale's date, time and number formats, fixed to the conventions of
// Traditional Chinese (Taiwan):
//
//   short date        yyyy/M/d      2022/1/5
//   long time         HH:mm:ss      13:04:05   (24-hour clock)
//   decimal separator "."
//
// The long time is the 24-hour form rather than Windows' "tt hh:mm:ss", so
// every written time is 7-bit text and reads back unambiguously; the parser
// still accepts a leading or trailing AM/PM designator ("AM"/"PM" or the
// code page 950 texts for 上午/下午) with a 12-hour clock.
//
// Everything here works on calendar parts (year, month, day, hour, ...);
// the arithmetic between parts and day numbers is the caller's.
// Formatting and parsing use the same settings, so a written text parses
// back to the parts it was written from.

#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

struct TFormatSettings {
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char DecimalSeparator = '.';
  std::string_view ShortDateFormat = "yyyy/M/d";
  std::string_view LongTimeFormat = "HH:mm:ss";
  std::string_view TimeAMString = "\xA4\x57\xA4\xC8";  // 上午 in code page 950
  std::string_view TimePMString = "\xA4\x55\xA4\xC8";  // 下午
};

const TFormatSettings& FormatSettings() noexcept;

struct TDateParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};

struct TTimeParts {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;            // 0 for a bad month
bool IsValidDate(int year, int month, int day) noexcept;  // years 1..9999
bool IsValidTime(const TTimeParts& t) noexcept;

// "2022/1/5" (the year written in at least four digits).
std::string FormatShortDate(const TDateParts& date);
// "13:04:05"; with withMilliseconds "13:04:05.007".
std::string FormatLongTime(const TTimeParts& time, bool withMilliseconds = false);

// Leading and trailing blanks are skipped. The date is year, month and day
// separated by the date separator; the time is hours and minutes, optional
// seconds and optional milliseconds after a "." (up to three digits, read
// as a decimal fraction of a second), with an optional AM/PM designator.
bool ParseShortDate(std::string_view text, TDateParts& date) noexcept;
bool ParseTime(std::string_view text, TTimeParts& time) noexcept;
// A date, a time, or a date, blanks and a time. hasDate/hasTime tell which
// parts were present; absent parts are left zero.
bool ParseDateTime(std::string_view text, TDateParts& date, TTimeParts& time, bool& hasDate, bool& hasTime) noexcept;

// General float format: `precision` significant digits (15 by default),
// trailing zeros dropped, the locale's decimal separator; scientific
// notation ("1.5E-7", "1E20") when the decimal exponent exceeds the
// precision or the value is below 0.0001. NaN and infinities give "NAN",
// "INF" and "-INF".
std::string FormatFloatGeneral(double value, int precision = 15);

// A decimal number: optional blanks and sign, digits with the locale's
// decimal separator, an optional exponent ("E"/"e", optional sign, digits),
// optional blanks. Values too large for a double fail; values too small
// become 0.
bool ParseFloat(std::string_view text, double& value) noexcept;

// A currency amount (signed count of ten-thousandths) with up to four
// decimals, trailing zeros dropped: 125000 gives "12.5", -1 "-0.0001".
std::string FormatCurrencyAmount(std::int64_t count);

}  // namespace zam

/*
 * Formats and parses dates, times, floats and currency amounts with one fixed set of separators
 * held by FormatSettings. Parsing trims blanks, reads bounded digit groups with ReadNumber and
 * checks each separator. It validates the parts before writing any output, so a failed parse
 * leaves its output arguments untouched. ParseDateTime tries a bare date, then a date with a time,
 * then a bare time. FormatFloatGeneral starts from printf's exponential form and rebuilds plain or
 * scientific notation from its digits and exponent.
 */
#include "platform/locale_formats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zam {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..maxDigits decimal digits at s[pos]; advances pos.
bool ReadNumber(std::string_view s, std::size_t& pos, int maxDigits, int& value) {
  const std::size_t start = pos;
  int v = 0;
  // Stops after maxDigits, and the next check then rejects a longer run, so "12345" with maxDigits
  // 4 fails instead of being split.
  while (pos < s.size() && IsDigit(s[pos]) && static_cast<int>(pos - start) < maxDigits) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  if (pos < s.size() && IsDigit(s[pos])) return false;  // too many digits
  value = v;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// Removes an AM/PM designator at either end: 0 none, 1 AM, 2 PM.
int TakeDesignator(std::string_view& s) {
  // Each designator is tried at the front and then at the end, the 7-bit form before the locale
  // text, and every AM form before any PM form.
  const TFormatSettings& f = FormatSettings();
  const std::string_view am[] = {"AM", f.TimeAMString};
  const std::string_view pm[] = {"PM", f.TimePMString};
  for (int kind = 1; kind <= 2; ++kind) {
    for (std::string_view d : (kind == 1 ? am : pm)) {
      if (StartsWithNoCase(s, d)) {
        // The rest is trimmed, so "PM 3:15" leaves "3:15" for the number parser.
        s = Trim(s.substr(d.size()));
        return kind;
      }
      if (s.size() >= d.size() && StartsWithNoCase(s.substr(s.size() - d.size()), d)) {
        s = Trim(s.substr(0, s.size() - d.size()));
        return kind;
      }
    }
  }
  return 0;
}

}  // namespace

const TFormatSettings& FormatSettings() noexcept {
  // A function-local static gives one shared instance, built on first use with thread-safe
  // initialization.
  static const TFormatSettings settings;
  return settings;
}

bool IsLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) noexcept {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // February has 29 days in leap years: 2000 is one because it is divisible by 400, while 1900 is
  // not.
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) noexcept {
  return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(const TTimeParts& t) noexcept {
  return t.Hour >= 0 && t.Hour < 24 && t.Minute >= 0 && t.Minute < 60 && t.Second >= 0 && t.Second < 60 &&
         t.Millisecond >= 0 && t.Millisecond < 1000;
}

std::string FormatShortDate(const TDateParts& date) {
  char buf[48];
  // %04d pads the year to four digits while month and day stay unpadded: 2022, 1, 5 gives
  // "2022/1/5".
  std::snprintf(buf, sizeof buf, "%04d%c%d%c%d", date.Year, FormatSettings().DateSeparator, date.Month,
                FormatSettings().DateSeparator, date.Day);
  return buf;
}

std::string FormatLongTime(const TTimeParts& time, bool withMilliseconds) {
  const char sep = FormatSettings().TimeSeparator;
  char buf[64];
  if (withMilliseconds) {
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d.%03d", time.Hour, sep, time.Minute, sep, time.Second,
                  time.Millisecond);
  } else {
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", time.Hour, sep, time.Minute, sep, time.Second);
  }
  return buf;
}

bool ParseShortDate(std::string_view text, TDateParts& date) noexcept {
  const std::string_view s = Trim(text);
  const char sep = FormatSettings().DateSeparator;
  std::size_t pos = 0;
  TDateParts d;
  // Each field up to the day must be followed by the separator, and the day must end the text;
  // "2022/13/1" gets through the reading but then fails IsValidDate.
  if (!ReadNumber(s, pos, 4, d.Year) || pos >= s.size() || s[pos++] != sep) return false;
  if (!ReadNumber(s, pos, 2, d.Month) || pos >= s.size() || s[pos++] != sep) return false;
  if (!ReadNumber(s, pos, 2, d.Day) || pos != s.size()) return false;
  if (!IsValidDate(d.Year, d.Month, d.Day)) return false;
  date = d;
  return true;
}

bool ParseTime(std::string_view text, TTimeParts& time) noexcept {
  std::string_view s = Trim(text);
  const int designator = TakeDesignator(s);
  const char sep = FormatSettings().TimeSeparator;
  std::size_t pos = 0;
  TTimeParts t;
  if (!ReadNumber(s, pos, 2, t.Hour) || pos >= s.size() || s[pos++] != sep) return false;
  // Seconds and milliseconds are optional: "13:04" is accepted with seconds left at zero.
  if (!ReadNumber(s, pos, 2, t.Minute)) return false;
  if (pos < s.size()) {
    if (s[pos++] != sep || !ReadNumber(s, pos, 2, t.Second)) return false;
    if (pos < s.size()) {
      if (s[pos++] != '.') return false;
      const std::size_t start = pos;
      int ms = 0;
      if (!ReadNumber(s, pos, 3, ms)) return false;
      // Scales the fraction to milliseconds: ".5" gives 500, ".05" gives 50 and ".007" gives 7.
      for (std::size_t n = pos - start; n < 3; ++n) ms *= 10;
      t.Millisecond = ms;
      if (pos != s.size()) return false;
    }
  }
  if (designator != 0) {
    // With a designator the clock is 12-hour: 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15,
    // while hours 0 and 13 fail.
    if (t.Hour < 1 || t.Hour > 12) return false;
    if (t.Hour == 12) t.Hour = 0;
    if (designator == 2) t.Hour += 12;
  }
  if (!IsValidTime(t)) return false;
  time = t;
  return true;
}

bool ParseDateTime(std::string_view text, TDateParts& date, TTimeParts& time, bool& hasDate, bool& hasTime) noexcept {
  const std::string_view s = Trim(text);
  TDateParts d;
  TTimeParts t;
  if (ParseShortDate(s, d)) {
    date = d;
    time = TTimeParts{};
    hasDate = true;
    hasTime = false;
    return true;
  }
  const std::size_t blank = s.find_first_of(" \t");
  // The date ends at the first blank and the time follows it, with ParseTime trimming the leftover
  // blanks.
  if (blank != std::string_view::npos && ParseShortDate(s.substr(0, blank), d) && ParseTime(s.substr(blank), t)) {
    date = d;
    time = t;
    hasDate = true;
    hasTime = true;
    return true;
  }
  if (ParseTime(s, t)) {
    date = TDateParts{};
    time = t;
    hasDate = false;
    hasTime = true;
    return true;
  }
  return false;
}

std::string FormatFloatGeneral(double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  char buf[64];
  // printf rounds to precision significant digits here; with 15, the value 1234.5 prints
  // "1.23450000000000e+03".
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
  // buf: [-]d.ddddde[+-]xx
  std::string digits;
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  for (; *p && *p != 'e'; ++p) {
    if (IsDigit(*p)) digits += *p;
  }
  // Turns printf's exponent into the count of integer digits: e+03 gives 4.
  const int exponent = std::atoi(p + 1) + 1;  // digits before the decimal point
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const char sep = FormatSettings().DecimalSeparator;
  std::string out = negative ? "-" : "";
  // Uses scientific notation when the integer digits exceed the precision or the value is below
  // 0.0001. For example, 1e20 (exponent 21) gives "1E20", 1.5e-7 gives "1.5E-7", and 0.00015
  // (exponent -3) stays plain as "0.00015".
  if (exponent > precision || exponent < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent - 1);
  } else if (exponent <= 0) {
    out += '0';
    out += sep;
    out.append(static_cast<std::size_t>(-exponent), '0');
    out += digits;
  } else {
    const auto intDigits = static_cast<std::size_t>(exponent);
    // Whole numbers are padded with zeros: the digits "12" with exponent 4 give "1200".
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out += sep;
      out.append(digits, intDigits, std::string::npos);
    }
  }
  return out;
}

bool ParseFloat(std::string_view text, double& value) noexcept {
  const std::string_view s = Trim(text);
  const char sep = FormatSettings().DecimalSeparator;
  std::size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  std::string plain;  // the number in C syntax, without sign
  std::size_t mantissaDigits = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    plain += s[pos++];
    ++mantissaDigits;
  }
  if (pos < s.size() && s[pos] == sep) {
    ++pos;
    plain += '.';
    while (pos < s.size() && IsDigit(s[pos])) {
      plain += s[pos++];
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  bool negativeExponent = false;
  if (pos < s.size() && (s[pos] == 'E' || s[pos] == 'e')) {
    ++pos;
    plain += 'e';
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
      negativeExponent = s[pos] == '-';
      plain += s[pos++];
    }
    std::size_t expDigits = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
      plain += s[pos++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (pos != s.size()) return false;
  // from_chars cannot read a leading point, so ".5" becomes "0.5"; the sign was kept out of plain
  // and is applied at the end.
  if (plain.front() == '.') plain.insert(plain.begin(), '0');
  double v = 0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  // A range error is read as 0 only when the exponent was negative ("1e-400"); otherwise the text
  // fails.
  if (result.ec == std::errc::result_out_of_range) {
    if (!negativeExponent) return false;
    v = 0;
  } else if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

std::string FormatCurrencyAmount(std::int64_t count) {
  const bool negative = count < 0;
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char buf[8];
    // The fraction gets four digits with leading zeros, and then its trailing zeros drop: 5000
    // gives "5" and 1 gives "0001".
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(fraction));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += FormatSettings().DecimalSeparator;
    out += f;
  }
  return out;
}

}  // namespace zam

/*
 * Writes day numbers and milliseconds of a day as ISO text, and reads such text back. The writers
 * build fixed-width text in small stack buffers with TwoDigits, after range checks, and leave
 * `text` untouched when they return false. The reader dispatches on the third character to read
 * either a time alone or a date with an optional time. It shares Digits and ParseIsoTime for both,
 * and stores its outputs only when the whole text parses.
 */
#include "db/iso_date_time.h"

#include "dataset/date_time.h"

namespace zam {
namespace {

// Writes v (0..99) as two digits.
char* TwoDigits(char* at, int v) {
  // v must lie in 0..99; any other value would produce characters that are not digits.
  at[0] = static_cast<char>('0' + v / 10);
  at[1] = static_cast<char>('0' + v % 10);
  return at + 2;
}

// Appends "HH:MM:SS.zzz".
void AppendIsoTime(std::int32_t ms, std::string& text) {
  const TTimeParts t = DecodeTimeMs(ms);
  // Twelve characters exactly fill "HH:MM:SS.zzz". They are appended with no terminator.
  char s[12];
  char* at = TwoDigits(s, t.Hour);
  *at++ = ':';
  at = TwoDigits(at, t.Minute);
  *at++ = ':';
  at = TwoDigits(at, t.Second);
  *at++ = '.';
  *at++ = static_cast<char>('0' + t.Millisecond / 100);
  TwoDigits(at, t.Millisecond % 100);
  text.append(s, sizeof s);
}

// Reads exactly `count` digits at `pos`.
bool Digits(std::string_view s, std::size_t& pos, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i, ++pos) {
    // pos has already moved over the digits read when this fails; every caller then returns false.
    if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') return false;
    value = value * 10 + (s[pos] - '0');
  }
  return true;
}

bool ParseIsoTime(std::string_view s, std::size_t& pos, std::int32_t& ms) {
  TTimeParts t;
  if (!Digits(s, pos, 2, t.Hour) || pos >= s.size() || s[pos++] != ':' || !Digits(s, pos, 2, t.Minute)) {
    return false;
  }
  // Seconds and the fraction are optional, so "08:05" reads as 08:05:00.000.
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!Digits(s, pos, 2, t.Second)) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      int digits = 0;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Digits past the third are consumed but ignored, and the loop below pads short fractions:
        // ".5" gives 500, ".12345" gives 123.
        if (digits < 3) t.Millisecond = t.Millisecond * 10 + (s[pos] - '0');
        ++digits;
        ++pos;
      }
      if (digits == 0) return false;
      for (int i = digits; i < 3; ++i) t.Millisecond *= 10;
    }
  }
  if (!IsValidTime(t)) return false;
  ms = EncodeTimeMs(t);
  return true;
}

}  // namespace

bool FormatIsoDate(std::int64_t dayNumber, std::string& text) {
  const TDateParts d = DecodeDayNumber(dayNumber);
  // The year must fit the four digits written below.
  if (d.Year < 1 || d.Year > 9999) return false;
  char s[10];
  // The year is split into two pairs, so 2024 is written as "20" then "24".
  char* at = TwoDigits(TwoDigits(s, d.Year / 100), d.Year % 100);
  *at++ = '-';
  at = TwoDigits(at, d.Month);
  *at++ = '-';
  TwoDigits(at, d.Day);
  // assign replaces the whole text; FormatIsoDateTime then appends the time to it.
  text.assign(s, sizeof s);
  return true;
}

std::string FormatIsoTime(std::int32_t ms) {
  std::string text;
  AppendIsoTime(ms, text);
  return text;
}

bool FormatIsoDateTime(std::int64_t dayNumber, std::int32_t ms, std::string& text) {
  // The ms range is checked before FormatIsoDate writes anything, so on false `text` keeps its old
  // content.
  if (ms < 0 || ms >= kMSecsPerDay) return false;
  if (!FormatIsoDate(dayNumber, text)) return false;
  text += ' ';
  AppendIsoTime(ms, text);
  return true;
}

bool ParseIsoDateTime(std::string_view s, std::int32_t& dayNumber, std::int32_t& ms) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::size_t pos = 0;
  // A time given alone is placed on day kDateDelta.
  std::int32_t day = kDateDelta;
  std::int32_t time = 0;
  // A date has a digit at index 2 and a time a ':', for example "12:30" against "2024-...".
  if (s.size() >= 3 && s[2] == ':') {
    if (!ParseIsoTime(s, pos, time) || pos != s.size()) return false;
  } else {
    TDateParts d;
    if (!Digits(s, pos, 4, d.Year) || pos >= s.size() || s[pos++] != '-' || !Digits(s, pos, 2, d.Month) ||
        pos >= s.size() || s[pos++] != '-' || !Digits(s, pos, 2, d.Day) || !IsValidDate(d.Year, d.Month, d.Day)) {
      return false;
    }
    day = static_cast<std::int32_t>(EncodeDayNumber(d));
    if (pos < s.size()) {
      // One blank or a 'T' separates the date from the time.
      if (s[pos] != ' ' && s[pos] != 'T') return false;
      ++pos;
      if (!ParseIsoTime(s, pos, time) || pos != s.size()) return false;
    }
  }
  // The outputs are assigned only here, so a failed parse leaves them unchanged.
  dayNumber = day;
  ms = time;
  return true;
}

}  // namespace zam

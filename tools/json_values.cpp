/*
 * Converts between the tool's stored values and their JSON texts: currency counts to exact decimal
 * text, date-time numbers to and from "YYYY-MM-DD" and "HH:MM:SS.zzz" strings, and byte strings to
 * and from padded base64. Date-time numbers are split into a day number and milliseconds by
 * SplitDateTime and rebuilt by JoinDateTime. The parsers walk a string with a shared position, and
 * each caller refuses the text unless that position ends exactly at the text's end. Every failure
 * is an EConvertError that names the offending text.
 */
#include "json_values.h"

#include <cstdio>

#include "dataset/date_time.h"
#include "platform/exceptions.h"

namespace zam::tool {

std::string CurrencyText(std::int64_t count) {
  const bool negative = count < 0;
  // The magnitude as unsigned, so that the lowest count has one too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  // Splits into whole units and ten-thousandths. For example, 123400 gives 12 and 3400; "3400"
  // becomes "34" once trailing zeros go, so the result is "12.34". A count of -50000 gives 5 with
  // no fraction, and so "-5".
  std::string text = std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char digits[5];
    // %04u keeps leading zeros, so a fraction of 1 becomes "0001" and the text "0.0001". The
    // fraction is below 10000, so four digits and the terminator fit the buffer.
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string decimals(digits);
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    text += '.';
    text += decimals;
  }
  return negative ? "-" + text : text;
}

namespace {

void Split(double number, std::int32_t& day, std::int32_t& ms) {
  if (!SplitDateTime(number, day, ms)) {
    char buf[64];
    // %.17g prints enough digits to show the exact double that SplitDateTime refused.
    std::snprintf(buf, sizeof buf, "%.17g", number);
    throw EConvertError(std::string(buf) + " is not a valid date and time");
  }
}

std::string FormatDate(std::int32_t day) {
  const TDateParts d = DecodeDayNumber(day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  return buf;
}

std::string FormatTime(std::int32_t ms) {
  const TTimeParts t = DecodeTimeMs(ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.Hour, t.Minute, t.Second, t.Millisecond);
  return buf;
}

// Reads exactly `width` decimal digits at `pos`.
bool Digits(std::string_view s, std::size_t& pos, int width, int& value) {
  // Fails when fewer than `width` characters remain or one of them is not a digit; `pos` moves
  // only on success, though `value` may already hold a partial number.
  if (pos + static_cast<std::size_t>(width) > s.size()) return false;
  value = 0;
  for (int i = 0; i < width; ++i) {
    const char c = s[pos + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += static_cast<std::size_t>(width);
  return true;
}

bool Expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

bool ParseDatePart(std::string_view s, std::size_t& pos, std::int32_t& day) {
  TDateParts d;
  if (!Digits(s, pos, 4, d.Year) || !Expect(s, pos, '-') || !Digits(s, pos, 2, d.Month) || !Expect(s, pos, '-') ||
      !Digits(s, pos, 2, d.Day))
    return false;
  if (d.Year < 1 || d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > 31) return false;
  const std::int64_t n = EncodeDayNumber(d);
  // Encodes the parts, decodes the number again and compares the day, so a day past the month's
  // end, whose number lands in another month, is refused.
  if (DecodeDayNumber(n).Day != d.Day) return false;  // 2023-02-30 and the like
  day = static_cast<std::int32_t>(n);
  return true;
}

// "HH:MM:SS" with an optional ".zzz" (one to three digits).
bool ParseTimePart(std::string_view s, std::size_t& pos, std::int32_t& ms) {
  TTimeParts t;
  if (!Digits(s, pos, 2, t.Hour) || !Expect(s, pos, ':') || !Digits(s, pos, 2, t.Minute) || !Expect(s, pos, ':') ||
      !Digits(s, pos, 2, t.Second))
    return false;
  // The fraction reads at most three digits and scales them to milliseconds: ".5" gives 5 and then
  // 500, ".12" gives 120. A fourth digit is left unread, so the caller's end check refuses it.
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int digits = 0, value = 0;
    while (pos < s.size() && digits < 3 && s[pos] >= '0' && s[pos] <= '9') {
      value = value * 10 + (s[pos++] - '0');
      ++digits;
    }
    // A point with no digit after it is refused.
    if (digits == 0) return false;
    while (digits++ < 3) value *= 10;
    t.Millisecond = value;
  }
  // Only the upper bounds need checking here, since digits alone can never give a negative value.
  if (t.Hour > 23 || t.Minute > 59 || t.Second > 59) return false;
  ms = EncodeTimeMs(t);
  return true;
}

[[noreturn]] void NotValid(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

std::string DateJsonText(double number) {
  std::int32_t day, ms;
  Split(number, day, ms);
  return FormatDate(day);
}

std::string TimeJsonText(double number) {
  std::int32_t day, ms;
  Split(number, day, ms);
  return FormatTime(ms);
}

std::string DateTimeJsonText(double number) {
  std::int32_t day, ms;
  Split(number, day, ms);
  return FormatDate(day) + " " + FormatTime(ms);
}

double ParseDateJson(std::string_view text) {
  std::size_t pos = 0;
  std::int32_t day = 0, ms = 0;
  if (!ParseDatePart(text, pos, day)) NotValid(text, "date");
  // After the date, only a single space followed by a full time may come; the end check then
  // refuses anything left over.
  if (pos < text.size() && (!Expect(text, pos, ' ') || !ParseTimePart(text, pos, ms))) NotValid(text, "date");
  if (pos != text.size()) NotValid(text, "date");
  return JoinDateTime(day, ms);
}

double ParseTimeJson(std::string_view text) {
  std::size_t pos = 0;
  std::int32_t ms = 0;
  if (!ParseTimePart(text, pos, ms) || pos != text.size()) NotValid(text, "time");
  return JoinDateTime(kDateDelta, ms);
}

double ParseDateTimeJson(std::string_view text) {
  std::size_t pos = 0;
  std::int32_t day = kDateDelta, ms = 0;
  // Tries a date first. If that fails, the scan restarts at 0 as a bare time on day kDateDelta, so
  // both "12:00:00" and "2024-01-31 12:00:00" parse, while a valid date followed by junk fails
  // without the fallback.
  if (ParseDatePart(text, pos, day)) {
    if (pos < text.size() && (!Expect(text, pos, ' ') || !ParseTimePart(text, pos, ms)))
      NotValid(text, "date and time");
  } else {
    pos = 0;
    day = kDateDelta;
    if (!ParseTimePart(text, pos, ms)) NotValid(text, "date and time");
  }
  if (pos != text.size()) NotValid(text, "date and time");
  return JoinDateTime(day, ms);
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Each three bytes give four characters and a short tail is padded to four, so 4 bytes reserve
  // (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Bytes are cast to uint8_t before shifting so that a negative char does not sign-extend into
    // the higher sextets.
    const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A tail of one byte gives two characters and "=="; a tail of two bytes gives three characters
  // and "=". The missing low bits are zero.
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16;
    if (rest == 2) v |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  // The length must be a multiple of four, so an empty text decodes to an empty result.
  if (text.size() % 4 != 0) throw EConvertError("'" + std::string(text) + "' is not valid base64");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int d[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      // '=' counts as padding only in the third or fourth place of the last group. After one, any
      // other character maps to -1 and is refused, so "AB=C" fails.
      if (c == '=' && last && k >= 2) {
        d[k] = 0;
        ++pad;
        continue;
      }
      d[k] = pad > 0 ? -1 : Base64Digit(c);
      if (d[k] < 0) throw EConvertError("'" + std::string(text) + "' is not valid base64");
    }
    const std::uint32_t v = static_cast<std::uint32_t>(d[0] << 18 | d[1] << 12 | d[2] << 6 | d[3]);
    // Each '=' drops one byte from the end of the group: two leave one byte, one leaves two.
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace zam::tool

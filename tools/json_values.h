#pragma once
// Value texts of the tablefile tool's JSON form: currency amounts, dates
// and times, and base64 for binary values.

#include <cstdint>
#include <string>
#include <string_view>

namespace zam::tool {

// A count of ten-thousandths as an exact amount: up to four decimals,
// trailing zeros and a trailing point dropped ("12.34", "-5", "0.0001").
std::string CurrencyText(std::int64_t count);

// Date-time numbers as "YYYY-MM-DD", "HH:MM:SS.zzz" and
// "YYYY-MM-DD HH:MM:SS.zzz"; EConvertError for a number that is not a
// representable date-time.
std::string DateJsonText(double number);
std::string TimeJsonText(double number);
std::string DateTimeJsonText(double number);
// The reverse of the three forms above (each parser also takes the
// others' form where it fits); EConvertError "'%s' is not a valid date",
// "... time" or "... date and time".
double ParseDateJson(std::string_view text);
double ParseTimeJson(std::string_view text);
double ParseDateTimeJson(std::string_view text);

// Standard base64 with padding; decoding fails with EConvertError on any
// character outside the alphabet or a wrong length.
std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

}  // namespace zam::tool

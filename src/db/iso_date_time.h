#pragma once
// Dates and times as SQL text: "YYYY-MM-DD", "HH:MM:SS.zzz" and
// "YYYY-MM-DD HH:MM:SS.zzz", as the databases store and take them.

#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

// "YYYY-MM-DD HH:MM:SS.zzz" of a day number (0001-01-01 is 1) and the
// milliseconds of the day; false outside years 1..9999.
bool FormatIsoDateTime(std::int64_t dayNumber, std::int32_t ms, std::string& text);
// "YYYY-MM-DD", optionally followed by a blank or "T" and "HH:MM",
// ":SS" and a fraction of a second (its first three digits are kept); or
// a time alone, on day 1899-12-30. Blanks around are allowed.
bool ParseIsoDateTime(std::string_view text, std::int32_t& dayNumber, std::int32_t& ms);

// "YYYY-MM-DD" of a day number into `text`; false outside years 1..9999.
bool FormatIsoDate(std::int64_t dayNumber, std::string& text);
// "HH:MM:SS.zzz" of the milliseconds of a day.
std::string FormatIsoTime(std::int32_t ms);

}  // namespace zam

#pragma once
// Comma-separated values as RFC 4180 has them: fields separated by commas,
// records by CR LF (a bare LF is taken too), a field that holds a comma, a
// double quote or a line break enclosed in double quotes with its quotes
// doubled. A reader keeps whether a field was quoted, so that an empty
// quoted field ("") and an empty unquoted one can mean different things.

#include <string>
#include <string_view>
#include <vector>

namespace zam::tool {

inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

struct CsvField {
  std::string text;
  bool quoted = false;
};

struct CsvRecord {
  int line = 0;  // the line the record starts on, from 1
  std::vector<CsvField> fields;
};

// The records of `text`, a UTF-8 byte order mark at its start skipped;
// empty lines are passed over. EConvertError "line N: ..." for a quote
// inside an unquoted field, anything but a comma or a line end after a
// closing quote, or a quoted field that never closes.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// `text` as one field: enclosed in quotes when it holds a comma, a quote,
// CR or LF, or when `quote` asks for it; quotes doubled inside.
std::string CsvText(std::string_view text, bool quote = false);

}  // namespace zam::tool

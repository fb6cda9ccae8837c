/*
 * Splits CSV text into records of fields and encloses a single field for output. ParseCsv walks
 * the text once with one index, building one field per pass and ending a record at a line end or
 * at the text's end. Along the way it counts lines, including those inside quoted fields, so that
 * Fail can name a line in every error.
 */
#include "csv.h"

#include "platform/exceptions.h"

namespace zam::tool {
namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
  throw EConvertError("line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<CsvRecord> ParseCsv(std::string_view text) {
  if (text.substr(0, 3) == kUtf8Bom) text.remove_prefix(3);
  std::vector<CsvRecord> records;
  std::size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    CsvRecord record;
    record.line = line;
    bool endOfRecord = false;
    while (!endOfRecord) {
      CsvField field;
      if (i < text.size() && text[i] == '"') {
        field.quoted = true;
        // A field that never closes is reported at the line where its quote opened, because `line`
        // moves on past the breaks inside it.
        const int opened = line;
        for (++i;; ++i) {
          if (i >= text.size()) Fail(opened, "a quoted field does not end");
          if (text[i] == '"') {
            // A doubled quote stands for one quote, so "a""b" gives a"b.
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field.text += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field.text += text[i];
        }
        // After the closing quote, only a comma, a line end or the end of the text may follow.
        if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
          Fail(line, "text after a closing quote");
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          if (text[i] == '"') Fail(line, "a quote inside an unquoted field");
          field.text += text[i++];
        }
      }
      record.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // A line end (CR LF, LF or a lone CR) or the end of the text.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
      endOfRecord = true;
    }
    // Only a line holding nothing gives one unquoted empty field, and it is dropped. A line
    // holding just "" is kept as a record.
    const bool empty = record.fields.size() == 1 && !record.fields[0].quoted && record.fields[0].text.empty();
    if (!empty) records.push_back(std::move(record));
  }
  return records;
}

std::string CsvText(std::string_view text, bool quote) {
  // For example, a,b becomes "a,b", and say"hi" becomes "say""hi""".
  if (!quote && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace zam::tool

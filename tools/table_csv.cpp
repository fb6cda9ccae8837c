/*
 * Writes a table as CSV and builds a table from CSV by way of the JSON value forms. Each written
 * cell goes through FieldValue to text, and each read cell becomes a Json value handed to
 * SetValue. Reading first clones the model table's definitions through DumpTable and MakeTable. It
 * then maps header names to field indexes and appends one row per record, reporting every failure
 * with the record's line.
 */
#include "table_csv.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <vector>

#include "csv.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"
#include "table_json.h"

namespace zam::tool {
namespace {

// Every row ends with CR LF, the header included.
constexpr char kLineEnd[] = "\r\n";

bool IsIntegerType(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc || type == ftLargeint;
}

// Succeeds only when from_chars consumes the whole non-empty text, so " 12", "12x" and "" are
// refused.
template <typename Number>
bool ParseWhole(const std::string& text, Number& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && !text.empty();
}

// A cell as the JSON form's value for its field.
Json CellValue(const TField& field, const CsvField& cell) {
  // An unquoted empty cell is null; a quoted empty one falls through as an empty text.
  if (cell.text.empty() && !cell.quoted) return nullptr;
  const std::string& text = cell.text;
  if (IsIntegerType(field.DataType())) {
    std::int64_t n = 0;
    if (!ParseWhole(text, n)) throw EConvertError("'" + text + "' is not an integer");
    return n;
  }
  if (field.DataType() == ftFloat) {
    double d = 0;
    if (!ParseWhole(text, d)) throw EConvertError("'" + text + "' is not a number");
    return d;
  }
  if (field.DataType() == ftBoolean) {
    if (text == "true") return true;
    if (text == "false") return false;
    throw EConvertError("'" + text + "' is not true or false");
  }
  // Every other type passes its text on unchanged, and SetValue then converts it by the field's
  // type.
  return text;
}

std::string CellText(const Json& value) {
  if (value.is_null()) return {};
  // The second argument is true only for an empty text, which keeps it apart from a null's empty
  // field.
  if (value.is_string()) return CsvText(value.get<std::string>(), value.get<std::string>().empty());
  return CsvText(value.dump());
}

[[noreturn]] void FailAt(int line, const std::string& field, const std::string& what) {
  throw EConvertError("line " + std::to_string(line) + (field.empty() ? "" : ", field " + field) + ": " + what);
}

}  // namespace

std::string TableCsv(TzamMemTable& table) {
  std::string out = kUtf8Bom;
  for (int i = 0; i < table.FieldCount(); ++i)
    out += (i ? "," : "") + CsvText(AnsiToUtf8(table.Fields(i).FieldName()));
  out += kLineEnd;
  // An inactive table yields the header row alone.
  if (!table.Active()) return out;
  for (table.First(); !table.Eof(); table.Next()) {
    for (int i = 0; i < table.FieldCount(); ++i) out += (i ? "," : "") + CellText(FieldValue(table.Fields(i)));
    out += kLineEnd;
  }
  return out;
}

void MakeTableFromCsv(TzamMemTable& like, std::string_view csv, TzamMemTable& table) {
  const std::vector<CsvRecord> records = ParseCsv(csv);
  if (records.empty()) FailAt(1, "", "no header row");

  // The header: a field of `like` for every column, each at most once.
  Json form = DumpTable(like, 0);
  // Keeps the definitions only: the rows are dropped so that MakeTable opens `table` empty.
  form.erase("rows");
  MakeTable(form, table);
  const CsvRecord& header = records.front();
  std::vector<int> columns;
  std::map<std::string, bool> seen;
  for (const CsvField& name : header.fields) {
    // Names are looked up in the table's code page but checked for repeats by their UTF-8 text.
    TField* field = table.FindField(Utf8ToAnsi(name.text));
    if (field == nullptr) FailAt(header.line, name.text, "no such field in the data file");
    if (seen[name.text]) FailAt(header.line, name.text, "named twice");
    seen[name.text] = true;
    columns.push_back(field->Index());
  }

  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    // Each record must have exactly as many values as the header has names; fields the header
    // leaves out stay null after Append.
    if (record.fields.size() != columns.size())
      FailAt(record.line, "",
             std::to_string(record.fields.size()) + " values where the header names " + std::to_string(columns.size()));
    table.Append();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      TField& field = table.Fields(columns[c]);
      // A value error is reported with its line and field, and a Post error with its line only.
      try {
        SetValue(field, CellValue(field, record.fields[c]));
      } catch (const Exception& e) {
        FailAt(record.line, AnsiToUtf8(field.FieldName()), e.Message());
      }
    }
    try {
      table.Post();
    } catch (const Exception& e) {
      FailAt(record.line, "", e.Message());
    }
  }
}

}  // namespace zam::tool

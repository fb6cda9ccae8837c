#pragma once
// The CSV form of a table file, for spreadsheets: UTF-8 with a byte order
// mark, a header row of field names, then one record per row with each
// value in its JSON form's text (table_json.h): numbers and true/false as
// JSON writes them, texts, amounts, dates and base64 as they stand. A null
// value is an empty field; an empty text is an empty quoted field ("").

#include <string>
#include <string_view>

#include "memtable/mem_table.h"

namespace zam::tool {

// The rows the cursor meets from the first row to the end of data.
std::string TableCsv(TzamMemTable& table);

// Builds the closed `table` with the field and index definitions of `like`
// and the rows of `csv`, whose header row names fields of `like` in any
// order (fields it leaves out stay null), and leaves it open. EConvertError
// "line N, field NAME: ..." for a value its field cannot take, and
// "line N: ..." for a malformed record or header.
void MakeTableFromCsv(TzamMemTable& like, std::string_view csv, TzamMemTable& table);

}  // namespace zam::tool

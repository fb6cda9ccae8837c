#pragma once
// The JSON form of a table file used by the tablefile tool:
//
//   {"layoutVersion": 251,
//    "fields": [{"name", "type", "size", "displayName", "editMask",
//                "displayWidth", "required", "readOnly", "kind",
//                "defaultExpression", "visible"}, ...],
//    "indexes": [{"name", "fields", "descending", "caseInsensitive",
//                 "nonMaintained", "unique"}, ...],
//    "rows": [{"status": 0, "values": [...]}, ...]}
//
// Texts are UTF-8 (the table's are code page 950); values by type as
// json_values.h describes, null as null.

#include <nlohmann/json.hpp>

#include "memtable/mem_table.h"

namespace zam::tool {

using Json = nlohmann::ordered_json;

// Loads a table file with the default configuration of the binary format;
// returns its layout version.
int LoadTable(TzamMemTable& table, const std::string& utf8FileName);

// The whole table: definitions and the rows the cursor meets from the
// first row to the end of data.
Json DumpTable(TzamMemTable& table, int layoutVersion);
// Only the counts.
Json TableStats(TzamMemTable& table, int layoutVersion);

// Builds a closed table's fields, index definitions and rows from the
// JSON form and leaves it open. EConvertError for a malformed form.
void MakeTable(const Json& form, TzamMemTable& table);

// One field's value in the JSON form (null for null), and back: a value of
// the JSON form set into a field of the current row. EConvertError for a
// value the field cannot take.
Json FieldValue(TField& field);
void SetValue(TField& field, const Json& value);

// Writes the table with the default configuration of the binary format.
void SaveTable(TzamMemTable& table, const std::string& utf8FileName);

}  // namespace zam::tool

/*
 * Translates between an in-memory table and its JSON form, and loads and saves table files with
 * the binary stream format. DumpTable reads the field and index definitions and walks every row
 * through FieldValue. MakeTable adds definitions to a closed table, opens it, then appends rows
 * through SetValue and restores each row's status on the stored record. FieldValue and SetValue
 * mirror each other per field type: text is converted between UTF-8 and the table's code page, and
 * binary types are carried as base64. A malformed form fails with EConvertError prefixed "Invalid
 * table form: ".
 */
#include "table_json.h"

#include <limits>

#include "dataset/numeric_fields.h"
#include "json_values.h"
#include "memtable/zam_index.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"
#include "tablefile/binary_stream_format.h"

namespace zam::tool {
namespace {

// Types whose contents are raw bytes, which are carried as base64 rather than as text.
bool IsBinaryType(TFieldType type) {
  switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return true;
    default:
      return false;
  }
}

}  // namespace

Json FieldValue(TField& f) {
  if (f.IsNull()) return nullptr;
  switch (f.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return f.AsInteger();
    case ftLargeint:
      // The 64-bit value is read through TLargeintField, cast by the field's type tag.
      return static_cast<TLargeintField&>(f).AsLargeInt();
    case ftBoolean:
      return f.AsBoolean();
    case ftFloat:
      return f.AsFloat();
    case ftCurrency:
    case ftBCD:
      // Amounts go out as exact decimal text built from the integer count, not as a JSON double.
      return CurrencyText(f.AsCurrency());
    case ftDate:
      return DateJsonText(f.AsDateTime());
    case ftTime:
      return TimeJsonText(f.AsDateTime());
    case ftDateTime:
      return DateTimeJsonText(f.AsDateTime());
    case ftWideString:
      return WideToUtf8(f.AsWideString());
    default:
      // For the remaining types, binary ones become base64 of their bytes and the rest are
      // converted from the table's code page to UTF-8.
      if (IsBinaryType(f.DataType())) return Base64Encode(f.AsString());
      return AnsiToUtf8(f.AsString());
  }
}

namespace {

// The stored record of the row the cursor stands on.
const TzamRecord* CurrentRecord(TzamMemTable& table) {
  // The cursor is a position in the current index. Outside its range no record is returned, and
  // DumpTable then writes status 0.
  TzamIndex& index = table.CurrentIndex();
  const int pos = table.Cursor();
  if (pos < 0 || pos >= index.Count()) return nullptr;
  return index.Get(pos);
}

[[noreturn]] void BadForm(const std::string& what) { throw EConvertError("Invalid table form: " + what); }

const Json& Member(const Json& object, const char* key, const char* where) {
  // Returns a reference into `object`. It fails unless `object` is an object that holds `key`.
  if (!object.is_object()) BadForm(std::string(where) + " is not an object");
  const auto it = object.find(key);
  if (it == object.end()) BadForm(std::string(where) + " lacks \"" + key + "\"");
  return *it;
}

std::string Text(const Json& value, const char* what) {
  if (!value.is_string()) BadForm(std::string(what) + " is not a string");
  return value.get<std::string>();
}

template <typename F>
void IfPresent(const Json& object, const char* key, F&& apply) {
  // A missing key and an explicit null are treated alike, so the caller's default stays in place.
  const auto it = object.find(key);
  if (it != object.end() && !it->is_null()) apply(*it);
}

bool Flag(const Json& value, const char* what) {
  if (!value.is_boolean()) BadForm(std::string(what) + " is not true or false");
  return value.get<bool>();
}

int Int(const Json& value, const char* what) {
  // Only JSON integers in the 32-bit range pass, so both 2147483648 and 1.0 are refused.
  if (!value.is_number_integer() || value.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
      value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
    BadForm(std::string(what) + " is not a 32-bit integer");
  return static_cast<int>(value.get<std::int64_t>());
}

}  // namespace

void SetValue(TField& f, const Json& v) {
  // Dispatches first on the JSON value's kind and then on the field's type. A float goes to
  // SetAsFloat and a boolean to SetAsBoolean whatever the field type, leaving any conversion to
  // the field.
  if (v.is_null()) {
    // A new row's fields are null already; clearing a blob field would
    // give it an empty value instead.
    if (!f.IsNull()) f.Clear();
  } else if (v.is_number_integer()) {
    if (f.DataType() == ftLargeint) {
      // An unsigned value above INT64_MAX, such as 18446744073709551615, is refused before
      // get<std::int64_t> could wrap it to a negative.
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        BadForm("value " + v.dump() + " out of range for field " + AnsiToUtf8(f.FieldName()));
      static_cast<TLargeintField&>(f).SetAsLargeInt(v.get<std::int64_t>());
    } else {
      // Other integer fields take 32 bits. The unsigned check runs first for the same reason, and
      // then 2147483648 or -2147483649 are refused.
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
        BadForm("value " + v.dump() + " out of range for field " + AnsiToUtf8(f.FieldName()));
      const std::int64_t n = v.get<std::int64_t>();
      if (n < INT32_MIN || n > INT32_MAX)
        BadForm("value " + v.dump() + " out of range for field " + AnsiToUtf8(f.FieldName()));
      f.SetAsInteger(static_cast<std::int32_t>(n));
    }
  } else if (v.is_number_float()) {
    f.SetAsFloat(v.get<double>());
  } else if (v.is_boolean()) {
    f.SetAsBoolean(v.get<bool>());
  } else if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // Strings are parsed by the field's type, so a date field takes any form ParseDateJson
    // accepts, and a malformed text throws.
    switch (f.DataType()) {
      case ftDate:
        f.SetAsDateTime(ParseDateJson(s));
        break;
      case ftTime:
        f.SetAsDateTime(ParseTimeJson(s));
        break;
      case ftDateTime:
        f.SetAsDateTime(ParseDateTimeJson(s));
        break;
      case ftWideString:
        f.SetAsWideString(Utf8ToWide(s));
        break;
      default:
        if (IsBinaryType(f.DataType())) {
          f.SetAsString(Base64Decode(s));
        } else {
          f.SetAsString(Utf8ToAnsi(s));
        }
    }
  } else {
    BadForm("value " + v.dump() + " for field " + AnsiToUtf8(f.FieldName()));
  }
}

int LoadTable(TzamMemTable& table, const std::string& utf8FileName) {
  // The format lives on this frame, so it is detached from the table on success and on failure
  // before the frame ends. Its layout version is read only after loading.
  TzamBinaryStreamFormat format;
  table.SetDefaultFormat(&format);
  try {
    table.LoadTableFile(Utf8ToAnsi(utf8FileName));
  } catch (...) {
    table.SetDefaultFormat(nullptr);
    throw;
  }
  table.SetDefaultFormat(nullptr);
  return format.LayoutVersion();
}

Json DumpTable(TzamMemTable& table, int layoutVersion) {
  // Keys keep their insertion order, so the form reads layout version, fields, indexes, then rows.
  // The row walk leaves the cursor at end of data.
  Json out = Json::object();
  out["layoutVersion"] = layoutVersion;
  Json fields = Json::array();
  for (int i = 0; i < table.FieldCount(); ++i) {
    TField& f = table.Fields(i);
    fields.push_back({{"name", AnsiToUtf8(f.FieldName())},
                      {"type", std::string(FieldTypeText[f.DataType()])},
                      {"size", f.Size()},
                      {"displayName", AnsiToUtf8(f.DisplayName())},
                      {"editMask", AnsiToUtf8(f.EditMask())},
                      {"displayWidth", f.DisplayWidth()},
                      {"required", f.Required()},
                      {"readOnly", f.ReadOnly()},
                      {"kind", std::string(FieldKindText[f.FieldKind()])},
                      {"defaultExpression", AnsiToUtf8(f.DefaultExpression())},
                      {"visible", f.Visible()}});
  }
  out["fields"] = std::move(fields);
  Json indexes = Json::array();
  const TIndexDefs& defs = table.IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TIndexDef& d = defs[i];
    const TIndexOptions o = d.Options();
    indexes.push_back({{"name", AnsiToUtf8(d.Name())},
                       {"fields", AnsiToUtf8(d.Fields())},
                       {"descending", o.Contains(ixDescending)},
                       {"caseInsensitive", o.Contains(ixCaseInsensitive)},
                       {"nonMaintained", o.Contains(ixNonMaintained)},
                       {"unique", o.Contains(ixUnique)}});
  }
  out["indexes"] = std::move(indexes);
  Json rows = Json::array();
  if (table.Active()) {
    for (table.First(); !table.Eof(); table.Next()) {
      Json values = Json::array();
      for (int i = 0; i < table.FieldCount(); ++i) values.push_back(FieldValue(table.Fields(i)));
      const TzamRecord* rec = CurrentRecord(table);
      rows.push_back({{"status", rec ? rec->RowStatus : 0}, {"values", std::move(values)}});
    }
  }
  out["rows"] = std::move(rows);
  return out;
}

Json TableStats(TzamMemTable& table, int layoutVersion) {
  Json out = Json::object();
  out["layoutVersion"] = layoutVersion;
  out["fields"] = table.FieldCount();
  // An inactive table counts no rows instead of asking for RecordCount.
  out["rows"] = table.Active() ? table.RecordCount() : 0;
  out["loadedCompletely"] = table.LoadedCompletely();
  return out;
}

void MakeTable(const Json& form, TzamMemTable& table) {
  // Field and index definitions are all added before Open, and rows are appended only after it.
  if (!form.is_object()) BadForm("the top level is not an object");
  const Json& fields = Member(form, "fields", "the table");
  if (!fields.is_array()) BadForm("\"fields\" is not an array");
  for (const Json& entry : fields) {
    const std::string name = Text(Member(entry, "name", "a field"), "a field name");
    const TFieldType type = MemTableFieldTypeFromText(Text(Member(entry, "type", "a field"), "a field type"));
    // Size falls back to the type's default. "required" goes into the definition, while the other
    // properties are set on the created field.
    int size = DefaultFieldSize(type);
    IfPresent(entry, "size", [&](const Json& v) { size = Int(v, "a field size"); });
    bool required = false;
    IfPresent(entry, "required", [&](const Json& v) { required = Flag(v, "\"required\""); });
    TFieldDef& def = table.FieldDefs().Add(Utf8ToAnsi(name), type, size, required);
    TField& f = def.CreateField(table);
    IfPresent(entry, "displayName", [&](const Json& v) { f.SetDisplayLabel(Utf8ToAnsi(Text(v, "a display name"))); });
    IfPresent(entry, "editMask", [&](const Json& v) { f.SetEditMask(Utf8ToAnsi(Text(v, "an edit mask"))); });
    IfPresent(entry, "displayWidth", [&](const Json& v) { f.SetDisplayWidth(Int(v, "a display width")); });
    IfPresent(entry, "readOnly", [&](const Json& v) { f.SetReadOnly(Flag(v, "\"readOnly\"")); });
    IfPresent(entry, "kind", [&](const Json& v) { f.SetFieldKind(FieldKindFromText(Text(v, "a field kind"))); });
    IfPresent(entry, "defaultExpression",
              [&](const Json& v) { f.SetDefaultExpression(Utf8ToAnsi(Text(v, "a default expression"))); });
    IfPresent(entry, "visible", [&](const Json& v) { f.SetVisible(Flag(v, "\"visible\"")); });
  }
  IfPresent(form, "indexes", [&](const Json& indexes) {
    if (!indexes.is_array()) BadForm("\"indexes\" is not an array");
    for (const Json& entry : indexes) {
      TIndexOptionFlags flags;
      IfPresent(entry, "descending", [&](const Json& v) { flags.Descending = Flag(v, "\"descending\""); });
      IfPresent(entry, "caseInsensitive",
                [&](const Json& v) { flags.CaseInsensitive = Flag(v, "\"caseInsensitive\""); });
      IfPresent(entry, "nonMaintained", [&](const Json& v) { flags.NonMaintained = Flag(v, "\"nonMaintained\""); });
      IfPresent(entry, "unique", [&](const Json& v) { flags.Unique = Flag(v, "\"unique\""); });
      std::string fieldNames;
      // An index with no "fields" gets an empty field list, but a name is required.
      IfPresent(entry, "fields", [&](const Json& v) { fieldNames = Text(v, "index fields"); });
      table.IndexDefs().Add(Utf8ToAnsi(Text(Member(entry, "name", "an index"), "an index name")),
                            Utf8ToAnsi(fieldNames), IndexOptionsFromFlags(flags));
    }
  });
  table.Open();
  IfPresent(form, "rows", [&](const Json& rows) {
    if (!rows.is_array()) BadForm("\"rows\" is not an array");
    for (const Json& row : rows) {
      const Json& values = Member(row, "values", "a row");
      // Values map to fields by position. A row may give fewer values than fields, leaving the
      // rest null from Append, but not more.
      if (!values.is_array() || static_cast<int>(values.size()) > table.FieldCount())
        BadForm("a row's \"values\" is not an array of at most one value per field");
      int status = rsUnchanged;
      IfPresent(row, "status", [&](const Json& v) { status = Int(v, "a row status"); });
      if (status < rsUnchanged || status > rsDeleted) BadForm("row status " + std::to_string(status));
      table.Append();
      for (std::size_t i = 0; i < values.size(); ++i) SetValue(table.Fields(static_cast<int>(i)), values[i]);
      table.Post();
      // The status goes to neither Append nor Post. A non-default one is written onto the stored
      // record at the cursor after Post, if the cursor lies within the current index.
      if (status != rsUnchanged) {
        TzamIndex& index = table.CurrentIndex();
        if (table.Cursor() >= 0 && table.Cursor() < index.Count())
          index.Get(table.Cursor())->RowStatus = static_cast<std::uint8_t>(status);
      }
    }
  });
}

void SaveTable(TzamMemTable& table, const std::string& utf8FileName) {
  // Uses the same attach-and-detach pattern as LoadTable, so the table is not left pointing at the
  // local format once it goes out of scope.
  TzamBinaryStreamFormat format;
  table.SetDefaultFormat(&format);
  try {
    table.SaveTableFile(Utf8ToAnsi(utf8FileName));
  } catch (...) {
    table.SetDefaultFormat(nullptr);
    throw;
  }
  table.SetDefaultFormat(nullptr);
}

}  // namespace zam::tool

/*
 * Turns descriptions of column types into field types with size and precision: declared SQL type
 * text, PostgreSQL format_type text, ODBC type codes with their names, or a Qt meta type. Declared
 * text is normalized to upper case with single blanks and split into a base name and numeric
 * arguments. An exact match of the base name in the name table picks a family, which FromFamily
 * turns into the field type; with no match, substring rules in SQLite's affinity order decide. The
 * PostgreSQL and ODBC readers handle their own cases first and fall back to the declared-text
 * reader. An empty declaration gives the default TColumnType; every other result is built by Make
 * with Known set.
 */
#include "db/column_types.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace zam {
namespace {

// Each family gathers synonyms from several dialects that map to the same field type.
enum class Family {
  Text,
  Integer,
  Smallint,
  Word,
  AutoInc,
  Float,
  Currency,
  Decimal,
  DateTime,
  Boolean,
  Memo,
  Blob,
  Guid,
  Largeint
};

struct NamedFamily {
  std::string_view name;
  Family family;
};

// Entries are compared with the whole normalized base name, so "VARCHAR" matches but "VARCHAR2"
// falls through to the substring rules, where CHAR makes it text.
constexpr NamedFamily kNames[] = {
    {"TEXT", Family::Text},
    {"VARCHAR", Family::Text},
    {"CHAR", Family::Text},
    {"CHARACTER", Family::Text},
    {"NVARCHAR", Family::Text},
    {"NCHAR", Family::Text},
    {"NATIONAL CHAR", Family::Text},
    {"NATIONAL CHARACTER", Family::Text},
    {"NATIONAL VARCHAR", Family::Text},
    {"NATIONAL CHARACTER VARYING", Family::Text},
    {"CHARACTER VARYING", Family::Text},
    {"VARYING CHARACTER", Family::Text},
    {"NATIVE CHARACTER", Family::Text},
    {"ALPHANUMERIC", Family::Text},
    {"STRING", Family::Text},
    {"LONG", Family::Integer},
    {"INTEGER", Family::Integer},
    {"INT", Family::Integer},
    {"INT4", Family::Integer},
    {"INTEGER4", Family::Integer},
    {"MEDIUMINT", Family::Integer},
    {"SHORT", Family::Smallint},
    {"SMALLINT", Family::Smallint},
    {"INT2", Family::Smallint},
    {"INTEGER2", Family::Smallint},
    {"BYTE", Family::Word},
    {"TINYINT", Family::Word},
    {"INTEGER1", Family::Word},
    {"COUNTER", Family::AutoInc},
    {"AUTOINCREMENT", Family::AutoInc},
    {"IDENTITY", Family::AutoInc},
    {"SINGLE", Family::Float},
    {"DOUBLE", Family::Float},
    {"DOUBLE PRECISION", Family::Float},
    {"FLOAT", Family::Float},
    {"FLOAT4", Family::Float},
    {"FLOAT8", Family::Float},
    {"REAL", Family::Float},
    {"IEEESINGLE", Family::Float},
    {"IEEEDOUBLE", Family::Float},
    {"NUMBER", Family::Float},
    {"CURRENCY", Family::Currency},
    {"MONEY", Family::Currency},
    {"SMALLMONEY", Family::Currency},
    {"DECIMAL", Family::Decimal},
    {"DEC", Family::Decimal},
    {"NUMERIC", Family::Decimal},
    {"DATETIME", Family::DateTime},
    {"DATE", Family::DateTime},
    {"TIME", Family::DateTime},
    {"TIMESTAMP", Family::DateTime},
    {"SMALLDATETIME", Family::DateTime},
    {"DATETIME2", Family::DateTime},
    {"YESNO", Family::Boolean},
    {"BIT", Family::Boolean},
    {"BOOLEAN", Family::Boolean},
    {"BOOL", Family::Boolean},
    {"LOGICAL", Family::Boolean},
    {"LOGICAL1", Family::Boolean},
    {"MEMO", Family::Memo},
    {"LONGTEXT", Family::Memo},
    {"LONGCHAR", Family::Memo},
    {"MEDIUMTEXT", Family::Memo},
    {"NOTE", Family::Memo},
    {"NTEXT", Family::Memo},
    {"CLOB", Family::Memo},
    {"LONGBINARY", Family::Blob},
    {"BLOB", Family::Blob},
    {"BINARY", Family::Blob},
    {"VARBINARY", Family::Blob},
    {"GENERAL", Family::Blob},
    {"OLEOBJECT", Family::Blob},
    {"IMAGE", Family::Blob},
    {"GUID", Family::Guid},
    {"UNIQUEIDENTIFIER", Family::Guid},
    {"BIGINT", Family::Largeint},
    {"INT8", Family::Largeint},
    {"INTEGER8", Family::Largeint},
    {"UNSIGNED BIG INT", Family::Largeint},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Upper case, blanks collapsed to single spaces, none at either end.
std::string Normalize(std::string_view s) {
  std::string out;
  bool pendingBlank = false;
  for (char c : s) {
    if (IsBlank(c)) {
      // A blank becomes a space only after text has been written and only when more text follows,
      // so leading and trailing blanks vanish. Example: "  double   precision " becomes "DOUBLE
      // PRECISION".
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

// The numbers between parentheses ("(40)", "(10, 2)"); an argument that is
// not a plain number (or does not fit an int) is left out as a whole list.
std::vector<int> Arguments(std::string_view inner) {
  std::vector<int> args;
  std::size_t start = 0;
  // The test uses <= so that an empty part after the last comma, or empty input, is checked and
  // rejects the list. Example: "10, 2" gives {10, 2}; "10," and "" give {}.
  while (start <= inner.size()) {
    std::size_t end = inner.find(',', start);
    if (end == std::string_view::npos) end = inner.size();
    std::string_view part = inner.substr(start, end - start);
    while (!part.empty() && IsBlank(part.front())) part.remove_prefix(1);
    while (!part.empty() && IsBlank(part.back())) part.remove_suffix(1);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // An empty, non-numeric, partly numeric or out-of-range argument empties the whole list, so
    // callers fall back to their defaults.
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) return {};
    args.push_back(value);
    start = end + 1;
  }
  return args;
}

constexpr int kMaxBcdPrecision = 64;

TColumnType Make(TFieldType type, int size = 0, int precision = 0) { return {type, size, precision, true}; }

TColumnType TextType(const std::vector<int>& args) {
  // Example: VARCHAR(40) gives ftWideString of size 40; VARCHAR or VARCHAR(0) gives the default
  // size; a length above kMaxWideStringSize gives ftMemo.
  if (args.empty() || args[0] <= 0) return Make(ftWideString, kDefaultTextSize);
  if (args[0] > kMaxWideStringSize) return Make(ftMemo);
  return Make(ftWideString, args[0]);
}

TColumnType DecimalType(const std::vector<int>& args) {
  int precision = args.empty() ? 18 : args[0];
  int scale = args.size() < 2 ? 0 : args[1];
  // Example: DECIMAL(10,2) gives ftBCD with precision 10 and scale 2; NUMERIC(20,2) gives ftFMTBcd
  // because the precision is above 18; DECIMAL(5,9) clamps the scale to 5. A precision below 1
  // becomes 18, and one above 64 becomes 64.
  precision = std::clamp(precision < 1 ? 18 : precision, 1, 64);
  scale = std::clamp(scale, 0, precision);
  // The scale is stored as the field's size.
  if (precision <= 18 && scale <= 4) return Make(ftBCD, scale, precision);
  return Make(ftFMTBcd, scale, precision);
}

TColumnType FromFamily(Family family, const std::vector<int>& args) {
  switch (family) {
    case Family::Text:
      return TextType(args);
    case Family::Integer:
      return Make(ftInteger);
    case Family::Smallint:
      return Make(ftSmallint);
    case Family::Word:
      return Make(ftWord);
    case Family::AutoInc:
      return Make(ftAutoInc);
    case Family::Float:
      return Make(ftFloat);
    case Family::Currency:
      // Currency always gets scale 4 and precision 19.
      return Make(ftBCD, 4, 19);
    case Family::Decimal:
      return DecimalType(args);
    case Family::DateTime:
      return Make(ftDateTime);
    case Family::Boolean:
      return Make(ftBoolean);
    case Family::Memo:
      return Make(ftMemo);
    case Family::Blob:
      return Make(ftBlob);
    case Family::Guid:
      return Make(ftGuid, 38);
    case Family::Largeint:
      return Make(ftLargeint);
  }
  // Reached only for a value outside the enum's members; it gives ftFloat.
  return Make(ftFloat);
}

}  // namespace

TColumnType ColumnTypeFromDeclared(std::string_view declared) {
  const std::string text = Normalize(declared);
  if (text.empty()) return {};
  std::string name = text;
  std::vector<int> args;
  // Only the first parenthesized group is read; the base name is the normalized text before "(".
  // Example: "NUMERIC (10,2)" gives the name NUMERIC and the arguments {10, 2}.
  const std::size_t open = text.find('(');
  if (open != std::string::npos) {
    const std::size_t close = text.find(')', open);
    if (close != std::string::npos) args = Arguments(std::string_view(text).substr(open + 1, close - open - 1));
    name = Normalize(std::string_view(text).substr(0, open));
  }
  for (const NamedFamily& entry : kNames) {
    if (entry.name == name) return FromFamily(entry.family, args);
  }
  // SQLite's affinity rules, in their order.
  if (text.find("INT") != std::string::npos) return Make(ftLargeint);
  if (text.find("CHAR") != std::string::npos || text.find("CLOB") != std::string::npos ||
      text.find("TEXT") != std::string::npos) {
    return TextType(args);
  }
  if (text.find("BLOB") != std::string::npos) return Make(ftBlob);
  return Make(ftFloat);
}

TColumnType ColumnTypeFromPostgres(std::string_view formatType) {
  std::string text = Normalize(formatType);
  // Example: "timestamp without time zone" loses its suffix, becomes "TIMESTAMP", and maps to
  // ftDateTime through the name table.
  for (std::string_view zone : {" WITHOUT TIME ZONE", " WITH TIME ZONE"}) {
    if (text.size() > zone.size() && text.compare(text.size() - zone.size(), zone.size(), zone) == 0) {
      text.resize(text.size() - zone.size());
    }
  }
  // Unbounded text types become memo. "character varying(50)" does not equal this and goes through
  // the declared reader as text of size 50.
  if (text == "TEXT" || text == "CHARACTER VARYING") return Make(ftMemo);
  if (text == "BYTEA") return Make(ftBlob);
  if (text == "UUID") return Make(ftGuid, 38);
  // A bare NUMERIC has no declared precision, so it gets the widest BCD with kPlainNumericScale.
  // Other NUMERIC(p,s) forms reach DecimalType through the declared reader.
  if (text == "NUMERIC") return Make(ftFMTBcd, kPlainNumericScale, kMaxBcdPrecision);
  if (text == "NUMERIC(19,4)") return Make(ftBCD, 4, 19);
  return ColumnTypeFromDeclared(text);
}

TColumnType ColumnTypeFromOdbc(int sqlType, std::string_view typeName, int size, int digits) {
  const std::string name = Normalize(typeName);
  // These name checks run before the type code and take precedence over it.
  if (name == "CURRENCY" || name == "MONEY" || name == "SMALLMONEY") return Make(ftBCD, 4, 19);
  if (name == "COUNTER" || name == "AUTOINCREMENT" || name == "SERIAL") return Make(ftAutoInc);
  if (name == "BOOL" || name == "BOOLEAN" || name == "YESNO") return Make(ftBoolean);
  switch (sqlType) {
    case 1:   // SQL_CHAR
    case 12:  // SQL_VARCHAR
    case -8:  // SQL_WCHAR
    case -9:  // SQL_WVARCHAR
      // The column size is the text length; for example 50 gives ftWideString of size 50, and 0
      // gives the default size.
      return TextType({size});
    case -1:   // SQL_LONGVARCHAR
    case -10:  // SQL_WLONGVARCHAR
      return Make(ftMemo);
    case 2:  // SQL_NUMERIC
    case 3:  // SQL_DECIMAL
      // Exactly (19,4) maps to the currency shape; other sizes go through DecimalType's clamping.
      if (size == 19 && digits == 4) return Make(ftBCD, 4, 19);
      return DecimalType({size, digits});
    case 4:  // SQL_INTEGER
      return Make(ftInteger);
    case 5:  // SQL_SMALLINT
      return Make(ftSmallint);
    case -6:  // SQL_TINYINT
      return Make(ftWord);
    case -5:  // SQL_BIGINT
      return Make(ftLargeint);
    case 6:  // SQL_FLOAT
    case 7:  // SQL_REAL
    case 8:  // SQL_DOUBLE
      return Make(ftFloat);
    case -7:  // SQL_BIT
      return Make(ftBoolean);
    case 9:   // SQL_DATE (ODBC 2)
    case 10:  // SQL_TIME (ODBC 2)
    case 11:  // SQL_TIMESTAMP (ODBC 2)
    case 91:  // SQL_TYPE_DATE
    case 92:  // SQL_TYPE_TIME
    case 93:  // SQL_TYPE_TIMESTAMP
      return Make(ftDateTime);
    case -2:  // SQL_BINARY
    case -3:  // SQL_VARBINARY
    case -4:  // SQL_LONGVARBINARY
      return Make(ftBlob);
    case -11:  // SQL_GUID
      return Make(ftGuid, 38);
    default:
      // An unknown code falls back to the type name, read as declared text.
      return ColumnTypeFromDeclared(name);
  }
}

TColumnType ColumnTypeFromMetaType(QMetaType type) {
  switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
      // Short and unsigned short fit into ftInteger; UInt and the wider types go to ftLargeint.
      return Make(ftInteger);
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return Make(ftLargeint);
    case QMetaType::Double:
    case QMetaType::Float:
      return Make(ftFloat);
    case QMetaType::Bool:
      return Make(ftBoolean);
    case QMetaType::QByteArray:
      return Make(ftBlob);
    default:
      // Any other meta type, strings and dates included, is read as wide text of the default size.
      return Make(ftWideString, kDefaultTextSize);
  }
}

}  // namespace zam

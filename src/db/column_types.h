#pragma once
// Field types of database columns, from the type a column was declared
// with (the Jet names and the common SQL ones).
//
//   TEXT(n) VARCHAR(n) CHAR(n) ...    ftWideString of size n (1..8192);
//                                     without a size 255; above 8192 ftMemo
//   LONG INTEGER INT                  ftInteger
//   SHORT SMALLINT                    ftSmallint
//   BYTE TINYINT                      ftWord
//   COUNTER AUTOINCREMENT             ftAutoInc
//   SINGLE DOUBLE FLOAT REAL          ftFloat
//   CURRENCY MONEY                    ftBCD, 4 places, precision 19
//   DECIMAL/NUMERIC(p,s)              ftBCD when p <= 18 and s <= 4, else
//                                     ftFMTBcd; without (p,s) as Jet: (18,0)
//   DATETIME DATE TIME TIMESTAMP      ftDateTime
//   YESNO BIT BOOLEAN                 ftBoolean
//   MEMO LONGTEXT CLOB                ftMemo
//   LONGBINARY BLOB BINARY IMAGE      ftBlob
//   GUID UNIQUEIDENTIFIER             ftGuid (size 38)
//   BIGINT                            ftLargeint
//
// Names are matched without regard to case and spacing. A name not listed
// follows SQLite's affinity rules: containing INT ftLargeint; CHAR, CLOB or
// TEXT ftWideString; BLOB ftBlob; anything else ftFloat. An empty declared
// type gives no type (Known false): the caller falls back on the values.

#include <QMetaType>
#include <string_view>

#include "dataset/field_types.h"

namespace zam {

struct TColumnType {
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Known = false;
};

// Size of a text column declared without one.
inline constexpr int kDefaultTextSize = 255;
// Longest text column kept as ftWideString; longer ones become ftMemo.
inline constexpr int kMaxWideStringSize = 8192;

TColumnType ColumnTypeFromDeclared(std::string_view declared);

// Scale of a PostgreSQL numeric declared without (p,s).
inline constexpr int kPlainNumericScale = 20;

// The field type of a PostgreSQL column from its format_type text:
// numeric(19,4) and money ftBCD(19,4); numeric(p,s) as DECIMAL(p,s); plain
// numeric ftFMTBcd with kPlainNumericScale places; text and varchar without
// a size ftMemo; varchar(n) ftWideString(n); timestamp(n) and time with or
// without time zone ftDateTime; bytea ftBlob; uuid ftGuid; the rest as
// ColumnTypeFromDeclared.
TColumnType ColumnTypeFromPostgres(std::string_view formatType);

// The field type of an ODBC column from the driver's column catalogue: its
// SQL type code, type name, column size and decimal digits. The type name
// decides where the code is ambiguous (CURRENCY and money ftBCD(19,4),
// COUNTER ftAutoInc, booleans kept as characters); an unknown code goes by
// the name.
TColumnType ColumnTypeFromOdbc(int sqlType, std::string_view typeName, int size, int digits);

// The field type of a result column that only Qt describes (no declared
// type known): integers ftLargeint (ftInteger for Qt's Int), doubles
// ftFloat, booleans ftBoolean, byte arrays ftBlob, everything else
// ftWideString of kDefaultTextSize.
TColumnType ColumnTypeFromMetaType(QMetaType type);

}  // namespace zam

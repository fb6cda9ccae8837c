#pragma once
// Values between the fields' native form (memtable/field.h) and SQLite.
//
// Stored forms:
//   text types          TEXT (UTF-16/UTF-8; ANSI texts converted from
//                       code page 950)
//   integer types       INTEGER; booleans 1 and 0
//   ftFloat/ftCurrency  REAL
//   ftBCD/ftFMTBcd      INTEGER when the decimal has no fraction and fits
//                       64 bits; otherwise REAL when it has at most 15
//                       significant digits (the double's shortest decimal
//                       form is then the decimal itself, so it reads back
//                       exactly); otherwise the decimal's TEXT
//   ftDateTime          TEXT "YYYY-MM-DD HH:MM:SS.zzz"; ftDate
//                       "YYYY-MM-DD"; ftTime "HH:MM:SS.zzz"
//   blobs, bytes        BLOB (memos as TEXT)
//   null                NULL
//
// Read back, a stored value is converted to the column's field type
// whatever its storage class (SQLite keeps any class in any column): a
// number in a text column becomes its text, a numeric text in a number
// column its number, a number in a date-time column a date-time number
// (days since 1899-12-30). A value the type cannot hold is refused.
// Date-times the driver gives as such keep their wall-clock date and time;
// decimals given as text read exactly (PostgreSQL's money text "$1,234.56"
// included).

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dataset/bcd.h"
#include "dataset/field_types.h"

namespace zam {

// The native value of a column of `type` and `size` for a value read from
// the database; nullopt for NULL. False when the value does not fit.
bool NativeFromSql(const QVariant& value, TFieldType type, int size, std::optional<std::string>& native);

// A value as it is bound: texts as UTF-8 (ftWideString's that are not
// ASCII as their UTF-16 code units, as stored), integers as 64 bits.
struct TSqlValue {
  enum Kind : char { Null, Integer, Boolean, Real, Text, Text16, Blob };
  Kind kind = Null;
  std::int64_t integer = 0;  // Integer, Boolean (0 or 1)
  double real = 0;           // Real
  std::string bytes;         // Text (UTF-8), Text16 (UTF-16 code units, host order), Blob
};

// The value to bind for a native value (nullptr: NULL). False when the
// native value cannot be stored (a date outside years 1..9999, a NaN, a
// type without a stored form). With `typedValues` (servers, which check
// a value's type against the column's) decimals are bound as their exact
// text ("-1234.5678") and booleans as booleans. `value` is reused: its
// text storage is kept from one call to the next.
bool SqlValueFromNative(TFieldType type, const std::string* native, TSqlValue& value, bool typedValues = false);
// Makes `value.bytes`, UTF-16 code units (host order), its text: Text16,
// or Text when every unit is ASCII.
void WideSqlText(TSqlValue& value);
// The same value as a QVariant (Qt's drivers).
bool SqlFromNative(TFieldType type, const std::string* native, QVariant& value, bool typedValues = false);
// A decimal as stored: an integer when it has no fraction and fits 64 bits;
// a double when it has at most 15 significant digits; otherwise its text.
void BcdSqlValue(const TBcd& bcd, TSqlValue& value);

// An SQL identifier in double quotes, inner double quotes doubled.
QString QuoteIdentifier(const QString& name);

}  // namespace zam

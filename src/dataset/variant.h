#pragma once
// TVariant: a tagged value with the kinds (and kind codes) of the OLE
// Automation VARIANT, plus three kinds of the system's own: 8-bit ANSI text
// (varString), a decimal (varFMTBcd) and an SQL time stamp
// (varSQLTimeStamp). Rows travel between datasets in this form.
//
// Conversions (the As... functions) follow the OLE Automation rules for the
// cases the system meets:
//   - numbers to numbers: floats to integers and currency round to the
//     nearest integer, ties to even; a result outside the target's range
//     fails;
//   - booleans are -1 (true) and 0 (false) as numbers; any non-zero number
//     is true;
//   - numbers and dates to text use the locale's formats (floats in the
//     general format with 15 significant digits); text to numbers, booleans
//     ("True"/"False" without regard to case, or a number) and dates
//     parses with the same formats;
//   - Empty converts to 0, false or the empty text; Null converts to
//     nothing;
//   - a byte array converts to and from 8-bit text byte for byte.
// A conversion that cannot be made throws EVariantError.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "dataset/bcd.h"
#include "dataset/date_time.h"
#include "platform/ansi.h"

namespace zam {

enum TVarType : std::uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varBoolean = 0x000B,
  varInt64 = 0x0014,
  varString = 0x0100,
  varFMTBcd = 0x0110,
  varSQLTimeStamp = 0x0111,
  varByteArray = 0x2011,  // varArray | varByte
};

using TBytes = std::vector<std::uint8_t>;

class TVariant {
 public:
  TVariant() = default;  // Empty
  static TVariant Null();
  static TVariant FromSmallint(std::int16_t v);
  static TVariant FromInteger(std::int32_t v);
  static TVariant FromSingle(float v);
  static TVariant FromDouble(double v);
  static TVariant FromCurrency(std::int64_t count);  // ten-thousandths
  static TVariant FromDate(double dateTime);
  static TVariant FromWide(WideString v);
  static TVariant FromBoolean(bool v);
  static TVariant FromInt64(std::int64_t v);
  static TVariant FromAnsi(AnsiString v);
  static TVariant FromBcd(const TBcd& v);
  static TVariant FromSQLTimeStamp(const TSQLTimeStamp& v);
  static TVariant FromBytes(TBytes v);

  TVarType VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  bool IsText() const { return FType == varString || FType == varOleStr; }
  bool IsNumeric() const;  // integers, floats, currency, boolean, decimal

  // Conversions; EVariantError when impossible.
  std::int16_t AsSmallint() const;
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  float AsSingle() const;
  double AsDouble() const;
  std::int64_t AsCurrency() const;
  double AsDate() const;
  bool AsBoolean() const;
  AnsiString AsAnsi() const;
  WideString AsWide() const;
  TBcd AsBcd() const;
  TSQLTimeStamp AsSQLTimeStamp() const;
  TBytes AsBytes() const;  // byte arrays and 8-bit text

  // The value converted to another kind (Empty and Null stay as they are
  // only when converted to themselves).
  TVariant ChangeType(TVarType type) const;

  // A self-describing byte form (kind code, then the value), used where a
  // variant must be kept as bytes; Unpack fails with EVariantError on bytes
  // that Pack did not make.
  std::string Pack() const;
  static TVariant Unpack(std::string_view bytes);

  // Same kind and same value (text and arrays byte for byte).
  friend bool operator==(const TVariant& a, const TVariant& b);

 private:
  using Storage =
      std::variant<std::monostate, std::int64_t, double, AnsiString, WideString, TBcd, TSQLTimeStamp, TBytes>;
  TVariant(TVarType type, Storage value) : FType(type), FValue(std::move(value)) {}
  [[noreturn]] void ConvertError(const char* target) const;
  double AsDoubleChecked(const char* target) const;

  TVarType FType = varEmpty;
  Storage FValue;
};

// The name of a kind, as used in conversion messages ("Integer", "OleStr").
const char* VarTypeName(TVarType type) noexcept;

}  // namespace zam

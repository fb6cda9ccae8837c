/*
 * Implements TVariant, a type code paired with a std::variant store. All integer kinds, booleans
 * and currency counts share the int64 slot, and Single, Double and Date share the double slot, so
 * FType alone says how to read the value. Each As... conversion switches on FType: exact kinds are
 * handled directly, and anything else falls back to AsDoubleChecked and then rounds or
 * range-checks. Failures throw EVariantError naming the source kind and the target. ChangeType
 * composes an As... call with the matching From... factory. Pack and Unpack give a byte form
 * headed by the two-byte type code.
 */
#include "dataset/variant.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/exceptions.h"
#include "platform/locale_formats.h"
#include "platform/rounding.h"

namespace zam {
namespace {

// Throws when a value converts but does not fit the target. The message names both kinds, for
// example "(Int64) into type (Integer)".
[[noreturn]] void Overflow(TVarType from, const char* target) {
  throw EVariantError(std::string("Overflow while converting variant of type (") + VarTypeName(from) + ") into type (" +
                      target + ")");
}

// Folds only ASCII a-z to upper case; bytes outside that range must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Integer text: optional blanks and sign, decimal digits, optional blanks.
bool ParseInt64Text(std::string_view s, std::int64_t& value) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  bool negative = false;
  std::size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  if (pos == s.size()) return false;
  std::uint64_t magnitude = 0;
  for (; pos < s.size(); ++pos) {
    if (s[pos] < '0' || s[pos] > '9') return false;
    const auto digit = static_cast<std::uint64_t>(s[pos] - '0');
    // Every magnitude is held to 2^63 here, and the positive case is tightened to 2^63-1 after the
    // loop. Surrounding blanks are allowed, but hex prefixes are not.
    if (magnitude > (9223372036854775808ull - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative && magnitude > 9223372036854775807ull) return false;
  value = negative ? static_cast<std::int64_t>(static_cast<std::uint64_t>(0) - magnitude)
                   : static_cast<std::int64_t>(magnitude);
  return true;
}

// count / 10000 rounded to the nearest integer, ties to even.
std::int64_t CurrencyToInt64(std::int64_t count) {
  std::int64_t q = count / 10000;
  // C++ division truncates toward zero, so q is rounded toward zero and r carries the sign of
  // count.
  const std::int64_t r = count % 10000;  // same sign as count
  const std::int64_t twice = r < 0 ? -2 * r : 2 * r;
  // Worked cases: 25000 gives q 2 and r 5000, a tie with even q, so the result stays 2. 35000
  // gives q 3, which is odd, so the result becomes 4. -15000 gives q -1 and r -5000; q is odd, so
  // the result becomes -2.
  if (twice > 10000 || (twice == 10000 && q % 2 != 0)) q += count < 0 ? -1 : 1;
  return q;
}

}  // namespace

// These strings appear verbatim in conversion messages. Any code outside the enum yields
// "Unknown".
const char* VarTypeName(TVarType type) noexcept {
  switch (type) {
    case varEmpty:
      return "Empty";
    case varNull:
      return "Null";
    case varSmallint:
      return "Smallint";
    case varInteger:
      return "Integer";
    case varSingle:
      return "Single";
    case varDouble:
      return "Double";
    case varCurrency:
      return "Currency";
    case varDate:
      return "Date";
    case varOleStr:
      return "OleStr";
    case varBoolean:
      return "Boolean";
    case varInt64:
      return "Int64";
    case varString:
      return "String";
    case varFMTBcd:
      return "FMTBcdVariantType";
    case varSQLTimeStamp:
      return "SQLTimeStampVariantType";
    case varByteArray:
      return "Array Byte";
  }
  return "Unknown";
}

TVariant TVariant::Null() { return TVariant(varNull, std::monostate{}); }
TVariant TVariant::FromSmallint(std::int16_t v) { return TVariant(varSmallint, std::int64_t{v}); }
TVariant TVariant::FromInteger(std::int32_t v) { return TVariant(varInteger, std::int64_t{v}); }
// A Single is widened and stored as a double. AsAnsi still formats it with 7 significant digits.
TVariant TVariant::FromSingle(float v) { return TVariant(varSingle, double{v}); }
TVariant TVariant::FromDouble(double v) { return TVariant(varDouble, v); }
TVariant TVariant::FromCurrency(std::int64_t count) { return TVariant(varCurrency, count); }
TVariant TVariant::FromDate(double dateTime) { return TVariant(varDate, dateTime); }
TVariant TVariant::FromWide(WideString v) { return TVariant(varOleStr, std::move(v)); }
// True is stored as -1, so AsInt64 returns -1 and AsDouble returns -1.0 for a true boolean.
TVariant TVariant::FromBoolean(bool v) { return TVariant(varBoolean, std::int64_t{v ? -1 : 0}); }
TVariant TVariant::FromInt64(std::int64_t v) { return TVariant(varInt64, v); }
TVariant TVariant::FromAnsi(AnsiString v) { return TVariant(varString, std::move(v)); }
TVariant TVariant::FromBcd(const TBcd& v) { return TVariant(varFMTBcd, v); }
TVariant TVariant::FromSQLTimeStamp(const TSQLTimeStamp& v) { return TVariant(varSQLTimeStamp, v); }
TVariant TVariant::FromBytes(TBytes v) { return TVariant(varByteArray, std::move(v)); }

bool TVariant::IsNumeric() const {
  switch (FType) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varBoolean:
    case varInt64:
    case varFMTBcd:
      return true;
    default:
      return false;
  }
}

// Never returns. Callers rely on this to skip the rest of a switch case.
void TVariant::ConvertError(const char* target) const {
  throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(FType) + ") into type (" +
                      target + ")");
}

// The shared numeric fallback. target only labels the error message. Empty reads as 0. Currency
// counts are divided by 10000, so 12345 reads as 1.2345. Text, including wide text narrowed
// through AsAnsi, is parsed with the locale float format. Null and byte arrays reach the default
// case and throw.
double TVariant::AsDoubleChecked(const char* target) const {
  switch (FType) {
    case varEmpty:
      return 0.0;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varBoolean:
      return static_cast<double>(std::get<std::int64_t>(FValue));
    case varCurrency:
      return static_cast<double>(std::get<std::int64_t>(FValue)) / 10000.0;
    case varSingle:
    case varDouble:
    case varDate:
      return std::get<double>(FValue);
    case varString:
    case varOleStr: {
      double v = 0;
      if (!ParseFloat(AsAnsi(), v)) ConvertError(target);
      return v;
    }
    case varFMTBcd:
      return BcdToDouble(std::get<TBcd>(FValue));
    case varSQLTimeStamp:
      // A time stamp that cannot become a date-time raises EConvertError, which is rethrown as
      // EVariantError for the caller's target.
      try {
        return SQLTimeStampToDateTime(std::get<TSQLTimeStamp>(FValue));
      } catch (const EConvertError&) {
        ConvertError(target);
      }
    default:
      ConvertError(target);
  }
}

// Integer kinds return their stored value unchanged. Currency is rounded by CurrencyToInt64, and
// BCD is scaled to 0 decimals. Text is first tried as a plain decimal integer, so large values
// keep full precision. Other text, such as "2.5", goes through the float path and rounds ties to
// even, giving 2.
std::int64_t TVariant::AsInt64() const {
  switch (FType) {
    case varEmpty:
      return 0;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varBoolean:
      return std::get<std::int64_t>(FValue);
    case varCurrency:
      return CurrencyToInt64(std::get<std::int64_t>(FValue));
    case varFMTBcd: {
      std::int64_t v = 0;
      if (!BcdToScaledInt64(std::get<TBcd>(FValue), 0, v)) Overflow(FType, "Int64");
      return v;
    }
    case varString:
    case varOleStr: {
      std::int64_t v = 0;
      if (ParseInt64Text(AsAnsi(), v)) return v;
      break;
    }
    default:
      break;
  }
  // Doubles, dates and time stamps arrive here. A value too large for int64 surfaces from
  // RoundTiesEven as EOverflow and is reported as an overflow from the source kind.
  const double d = AsDoubleChecked("Int64");
  try {
    return RoundTiesEven(d);
  } catch (const EOverflow&) {
    Overflow(FType, "Int64");
  }
}

// Reuses AsInt64, so rounding happens before the 32-bit range check. For example, the Double
// 2147483647.6 rounds to 2147483648 and then fails.
std::int32_t TVariant::AsInteger() const {
  const std::int64_t v = AsInt64();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    Overflow(FType, "Integer");
  }
  return static_cast<std::int32_t>(v);
}

std::int16_t TVariant::AsSmallint() const {
  const std::int64_t v = AsInt64();
  if (v < -32768 || v > 32767) Overflow(FType, "Smallint");
  return static_cast<std::int16_t>(v);
}

double TVariant::AsDouble() const { return AsDoubleChecked("Double"); }

float TVariant::AsSingle() const {
  const double d = AsDoubleChecked("Single");
  // Only finite values beyond the float range fail. Infinities and NaN pass through the cast
  // unchanged.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) Overflow(FType, "Single");
  return static_cast<float>(d);
}

// Returns a count of ten-thousandths. Exact kinds avoid floating point: integers are multiplied by
// 10000, and BCD and decimal text are scaled to 4 decimals, so "1.23" gives exactly 12300.
std::int64_t TVariant::AsCurrency() const {
  switch (FType) {
    case varEmpty:
      return 0;
    case varCurrency:
      return std::get<std::int64_t>(FValue);
    case varSmallint:
    case varInteger:
    case varInt64:
    case varBoolean: {
      const std::int64_t v = std::get<std::int64_t>(FValue);
      // Checks against INT64_MAX/10000 = 922337203685477 before multiplying, so 922337203685478
      // fails instead of overflowing.
      if (v > std::numeric_limits<std::int64_t>::max() / 10000 ||
          v < std::numeric_limits<std::int64_t>::min() / 10000) {
        Overflow(FType, "Currency");
      }
      return v * 10000;
    }
    case varFMTBcd: {
      std::int64_t v = 0;
      if (!BcdToScaledInt64(std::get<TBcd>(FValue), 4, v)) Overflow(FType, "Currency");
      return v;
    }
    case varString:
    case varOleStr: {
      TBcd bcd;
      std::int64_t v = 0;
      if (TryStrToBcd(AsAnsi(), bcd)) {
        if (!BcdToScaledInt64(bcd, 4, v)) Overflow(FType, "Currency");
        return v;
      }
      break;
    }
    default:
      break;
  }
  const double d = AsDoubleChecked("Currency");
  try {
    // The product is formed in long double before rounding, giving it more headroom than a plain
    // double product.
    return RoundTiesEven(static_cast<long double>(d) * 10000.0L);
  } catch (const EOverflow&) {
    Overflow(FType, "Currency");
  }
}

// Text is parsed as a date-time in the locale format. Every other kind goes through
// AsDoubleChecked, so a number is taken as a date-time value directly.
double TVariant::AsDate() const {
  switch (FType) {
    case varString:
    case varOleStr: {
      try {
        return StrToDateTime(AsAnsi());
      } catch (const EConvertError&) {
        // ConvertError never returns, so control never falls through into the default case.
        ConvertError("Date");
      }
    }
    default:
      return AsDoubleChecked("Date");
  }
}

// Text is trimmed of spaces only, not tabs. It then matches "True" or "False" in any case;
// otherwise it must parse as a number, and non-zero means true, so "0.0" is false. BCD is compared
// with a default-built TBcd.
bool TVariant::AsBoolean() const {
  switch (FType) {
    case varString:
    case varOleStr: {
      const AnsiString text = AsAnsi();
      std::string_view s = text;
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      if (EqualsNoCase(s, "True")) return true;
      if (EqualsNoCase(s, "False")) return false;
      double v = 0;
      if (!ParseFloat(s, v)) ConvertError("Boolean");
      return v != 0;
    }
    case varFMTBcd: {
      TBcd zero;
      return BcdCompare(std::get<TBcd>(FValue), zero) != 0;
    }
    default:
      return AsDoubleChecked("Boolean") != 0;
  }
}

// Null has no case here and throws, which is why TVariantField::AsString checks for Null first. A
// byte array is copied byte for byte into 8-bit text.
AnsiString TVariant::AsAnsi() const {
  switch (FType) {
    case varEmpty:
      return AnsiString();
    case varSmallint:
    case varInteger:
    case varInt64:
      return std::to_string(std::get<std::int64_t>(FValue));
    case varBoolean:
      return std::get<std::int64_t>(FValue) != 0 ? "True" : "False";
    case varCurrency:
      return FormatCurrencyAmount(std::get<std::int64_t>(FValue));
    case varSingle:
      return FormatFloatGeneral(std::get<double>(FValue), 7);
    case varDouble:
      return FormatFloatGeneral(std::get<double>(FValue), 15);
    case varDate:
      try {
        return DateTimeToStr(std::get<double>(FValue));
      } catch (const EConvertError&) {
        // Rethrows a date that cannot be formatted as EVariantError; ConvertError never returns.
        ConvertError("String");
      }
    case varOleStr:
      return WideToAnsi(std::get<WideString>(FValue));
    case varString:
      return std::get<AnsiString>(FValue);
    case varFMTBcd:
      return BcdToStr(std::get<TBcd>(FValue));
    case varSQLTimeStamp:
      return SQLTimeStampToStr(std::get<TSQLTimeStamp>(FValue));
    case varByteArray: {
      const TBytes& b = std::get<TBytes>(FValue);
      return AnsiString(b.begin(), b.end());
    }
    default:
      ConvertError("String");
  }
}

WideString TVariant::AsWide() const {
  if (FType == varOleStr) return std::get<WideString>(FValue);
  // Null is checked here so its message names OleStr; letting it reach AsAnsi would name String
  // instead.
  if (FType == varNull) ConvertError("OleStr");
  return AnsiToWide(AsAnsi());
}

// Integers become a decimal with scale 0, and a currency count uses scale 4 to match its
// ten-thousandths. Text is first parsed as a decimal. Anything else goes through a double, and a
// value TryDoubleToBcd rejects is reported as an overflow.
TBcd TVariant::AsBcd() const {
  TBcd bcd;
  switch (FType) {
    case varFMTBcd:
      return std::get<TBcd>(FValue);
    case varEmpty:
      return bcd;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varBoolean:
      return BcdFromScaledInt64(std::get<std::int64_t>(FValue), 0);
    case varCurrency:
      return BcdFromScaledInt64(std::get<std::int64_t>(FValue), 4);
    case varString:
    case varOleStr:
      if (TryStrToBcd(AsAnsi(), bcd)) return bcd;
      break;
    default:
      break;
  }
  if (!TryDoubleToBcd(AsDoubleChecked("FMTBcdVariantType"), bcd)) Overflow(FType, "FMTBcdVariantType");
  return bcd;
}

// The whole switch sits inside the try, so an EConvertError from any branch is rethrown as
// EVariantError naming the time stamp kind.
TSQLTimeStamp TVariant::AsSQLTimeStamp() const {
  try {
    switch (FType) {
      case varSQLTimeStamp:
        return std::get<TSQLTimeStamp>(FValue);
      case varString:
      case varOleStr:
        return StrToSQLTimeStamp(AsAnsi());
      default:
        return DateTimeToSQLTimeStamp(AsDoubleChecked("SQLTimeStampVariantType"));
    }
  } catch (const EConvertError&) {
    ConvertError("SQLTimeStampVariantType");
  }
}

// Only Empty, byte arrays and 8-bit text convert. Wide text and every other kind throw.
TBytes TVariant::AsBytes() const {
  switch (FType) {
    case varEmpty:
      return TBytes();
    case varByteArray:
      return std::get<TBytes>(FValue);
    case varString: {
      const AnsiString& s = std::get<AnsiString>(FValue);
      return TBytes(s.begin(), s.end());
    }
    default:
      ConvertError("Array Byte");
  }
}

// Converting to the current kind returns a copy, even for Null. Converting to Empty or Null drops
// the value and cannot fail. Any other target goes through the matching As... call, so range
// checks apply; for example, Integer 40000 to Smallint throws an overflow.
TVariant TVariant::ChangeType(TVarType type) const {
  if (type == FType) return *this;
  switch (type) {
    case varEmpty:
      return TVariant();
    case varNull:
      return Null();
    case varSmallint:
      return FromSmallint(AsSmallint());
    case varInteger:
      return FromInteger(AsInteger());
    case varSingle:
      return FromSingle(AsSingle());
    case varDouble:
      return FromDouble(AsDouble());
    case varCurrency:
      return FromCurrency(AsCurrency());
    case varDate:
      return FromDate(AsDate());
    case varOleStr:
      return FromWide(AsWide());
    case varBoolean:
      return FromBoolean(AsBoolean());
    case varInt64:
      return FromInt64(AsInt64());
    case varString:
      return FromAnsi(AsAnsi());
    case varFMTBcd:
      return FromBcd(AsBcd());
    case varSQLTimeStamp:
      return FromSQLTimeStamp(AsSQLTimeStamp());
    case varByteArray:
      return FromBytes(AsBytes());
  }
  // Reached only for codes outside the enum.
  ConvertError(VarTypeName(type));
}

// The layout is two bytes of type code, low byte first, then the value. int64, double, TBcd and
// TSQLTimeStamp are copied as their in-memory bytes, wide text as two bytes per unit, and 8-bit
// text and byte arrays as is; Empty and Null add nothing. For example, Integer 5 packs to 10
// bytes: 03 00 followed by the int64.
std::string TVariant::Pack() const {
  std::string out(2, '\0');
  out[0] = static_cast<char>(FType & 0xFF);
  out[1] = static_cast<char>(FType >> 8);
  auto append = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> || std::is_same_v<T, TBcd> ||
                      std::is_same_v<T, TSQLTimeStamp>) {
          append(&v, sizeof v);
        } else if constexpr (std::is_same_v<T, AnsiString>) {
          out += v;
        } else if constexpr (std::is_same_v<T, WideString>) {
          append(v.data(), v.size() * 2);
        } else if constexpr (std::is_same_v<T, TBytes>) {
          append(v.data(), v.size());
        }
      },
      FValue);
  return out;
}

// Checks each body against what Pack writes for that kind. Fixed-size kinds need an exact body
// length, Empty and Null need an empty body, and wide text needs an even length. An unknown code
// throws.
TVariant TVariant::Unpack(std::string_view bytes) {
  auto bad = [] { return EVariantError("Invalid variant value"); };
  if (bytes.size() < 2) throw bad();
  const auto type =
      static_cast<TVarType>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8));
  const std::string_view body = bytes.substr(2);
  auto fixed = [&](auto value) {
    if (body.size() != sizeof value) throw bad();
    std::memcpy(&value, body.data(), sizeof value);
    return value;
  };
  switch (type) {
    case varEmpty:
    case varNull:
      if (!body.empty()) throw bad();
      return TVariant(type, std::monostate{});
    case varSmallint:
    case varInteger:
    case varInt64:
    case varBoolean:
    case varCurrency:
      return TVariant(type, fixed(std::int64_t{0}));
    case varSingle:
    case varDouble:
    case varDate:
      return TVariant(type, fixed(0.0));
    case varFMTBcd:
      return TVariant(type, fixed(TBcd{}));
    case varSQLTimeStamp:
      return TVariant(type, fixed(TSQLTimeStamp{}));
    case varString:
      return FromAnsi(AnsiString(body));
    case varOleStr: {
      if (body.size() % 2 != 0) throw bad();
      WideString w(body.size() / 2, u'\0');
      std::memcpy(w.data(), body.data(), body.size());
      return FromWide(std::move(w));
    }
    case varByteArray:
      return FromBytes(TBytes(body.begin(), body.end()));
  }
  throw bad();
}

// The kind must match, so Smallint 5 and Integer 5 are unequal even though they share a storage
// slot.
bool operator==(const TVariant& a, const TVariant& b) { return a.FType == b.FType && a.FValue == b.FValue; }

}  // namespace zam

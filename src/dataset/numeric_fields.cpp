/*
 * Implements value conversions for the integer, 64-bit integer and float fields. Each class reads
 * and writes its native value through GetNative and SetNative and sends its other forms (float,
 * text, variant, currency) through one setter, so the range checks sit in StoreChecked,
 * SetAsLargeInt and TFloatField::SetAsFloat. A MinValue/MaxValue pair is enforced only when either
 * is nonzero, and integer fields then also check the native range. Doubles become integers through
 * RoundTiesEven, after a check that they are finite and fit 64 bits.
 */
#include "dataset/numeric_fields.h"

#include <cmath>
#include <limits>

#include "dataset/text_convert.h"
#include "platform/exceptions.h"
#include "platform/locale_formats.h"
#include "platform/rounding.h"

namespace zam {
namespace {

constexpr double kInt64Min = -9223372036854775808.0;
// As a double this literal rounds to 2^63, so the `>= kInt64Max` tests below reject exactly the
// doubles that do not fit a signed 64-bit integer.
constexpr double kInt64Max = 9223372036854775807.0;

}  // namespace

// --- TIntegerField ---

std::int32_t TIntegerField::AsInteger() {
  // Reads the native value in the width of the data type, so ftWord widens to 0..65535 and the
  // default case covers ftInteger and ftAutoInc; 0 when GetNative returns false.
  switch (DataType()) {
    case ftSmallint: {
      std::int16_t v = 0;
      return GetNative(v) ? v : 0;
    }
    case ftWord: {
      std::uint16_t v = 0;
      return GetNative(v) ? v : 0;
    }
    default: {
      std::int32_t v = 0;
      return GetNative(v) ? v : 0;
    }
  }
}

void TIntegerField::StoreChecked(std::int64_t value) {
  // With both bounds at 0 there is no own range, so a field cannot be limited to exactly 0 this
  // way.
  const bool own = FMinValue != 0 || FMaxValue != 0;
  const std::int64_t lo = own ? FMinValue : FMinRange;
  const std::int64_t hi = own ? FMaxValue : FMaxRange;
  if (value < lo || value > hi) {
    RangeError(static_cast<double>(value), static_cast<double>(lo), static_cast<double>(hi));
  }
  // A MinValue/MaxValue range may be wider than the native type.
  if (value < FMinRange || value > FMaxRange) {
    // Example: a TSmallintField with MaxValue 100000 lets 50000 pass the check above, but this
    // check against 32767 reports it.
    RangeError(static_cast<double>(value), static_cast<double>(FMinRange), static_cast<double>(FMaxRange));
  }
  switch (DataType()) {
    case ftSmallint:
      SetNative(static_cast<std::int16_t>(value));
      break;
    case ftWord:
      SetNative(static_cast<std::uint16_t>(value));
      break;
    default:
      SetNative(static_cast<std::int32_t>(value));
      break;
  }
}

void TIntegerField::SetAsInteger(std::int32_t value) { StoreChecked(value); }

double TIntegerField::AsFloat() { return AsInteger(); }

void TIntegerField::SetAsFloat(double value) {
  // Checked before rounding because the rounded value is passed on as a 64-bit integer; the error
  // reports the same bounds StoreChecked would use.
  if (!std::isfinite(value) || value < kInt64Min || value >= kInt64Max) {
    const bool own = FMinValue != 0 || FMaxValue != 0;
    RangeError(value, own ? FMinValue : FMinRange, own ? FMaxValue : FMaxRange);
  }
  // Ties go to the even neighbour: 2.5 stores 2, 3.5 stores 4 and -2.5 stores -2.
  StoreChecked(RoundTiesEven(value));
}

// Currency counts ten-thousandths, so 12 becomes 120000; widening first keeps 2147483647 * 10000
// from overflowing 32 bits.
std::int64_t TIntegerField::AsCurrency() { return static_cast<std::int64_t>(AsInteger()) * 10000; }

AnsiString TIntegerField::AsString() {
  // A null field reads as empty text rather than "0".
  if (IsNull()) return AnsiString();
  return std::to_string(AsInteger());
}

void TIntegerField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  std::int32_t v = 0;
  if (!TryStrToInt(value, v)) InvalidTextError(value, "integer");
  // Goes through SetAsInteger so the parsed value meets the same range checks.
  SetAsInteger(v);
}

TVariant TIntegerField::GetAsVariant() {
  if (IsNull()) return TVariant::Null();
  return TVariant::FromInteger(AsInteger());
}

void TIntegerField::SetVarValue(const TVariant& value) { SetAsInteger(value.AsInteger()); }

// --- TLargeintField ---

std::int64_t TLargeintField::AsLargeInt() {
  std::int64_t v = 0;
  return GetNative(v) ? v : 0;
}

void TLargeintField::SetAsLargeInt(std::int64_t value) {
  // Only the own range is checked, because the native type is the full 64 bits.
  if ((FMinValue != 0 || FMaxValue != 0) && (value < FMinValue || value > FMaxValue)) {
    RangeError(static_cast<double>(value), static_cast<double>(FMinValue), static_cast<double>(FMaxValue));
  }
  SetNative(value);
}

std::int32_t TLargeintField::AsInteger() {
  // Keeps the low 32 bits by going through unsigned types: 4294967301 (2^32 + 5) gives 5 and
  // 4294967295 gives -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(AsLargeInt())));
}

void TLargeintField::SetAsInteger(std::int32_t value) { SetAsLargeInt(value); }

double TLargeintField::AsFloat() { return static_cast<double>(AsLargeInt()); }

void TLargeintField::SetAsFloat(double value) {
  // Unlike TIntegerField, the error reports the 64-bit bounds and not MinValue/MaxValue.
  if (!std::isfinite(value) || value < kInt64Min || value >= kInt64Max) RangeError(value, kInt64Min, kInt64Max);
  SetAsLargeInt(RoundTiesEven(value));
}

AnsiString TLargeintField::AsString() {
  if (IsNull()) return AnsiString();
  return std::to_string(AsLargeInt());
}

void TLargeintField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  std::int64_t v = 0;
  if (!TryStrToInt64(value, v)) InvalidTextError(value, "integer");
  SetAsLargeInt(v);
}

TVariant TLargeintField::GetAsVariant() {
  if (IsNull()) return TVariant::Null();
  return TVariant::FromInt64(AsLargeInt());
}

void TLargeintField::SetVarValue(const TVariant& value) { SetAsLargeInt(value.AsInt64()); }

// --- TFloatField ---

double TFloatField::AsFloat() {
  double v = 0;
  return GetNative(v) ? v : 0.0;
}

void TFloatField::SetAsFloat(double value) {
  if ((FMinValue != 0 || FMaxValue != 0) && (value < FMinValue || value > FMaxValue)) {
    RangeError(value, FMinValue, FMaxValue);
  }
  SetNative(value);
}

std::int32_t TFloatField::AsInteger() {
  const double v = AsFloat();
  // The half-unit margins let through values that round into range, such as -2147483648.4. The
  // second check catches 2147483647.5, which passes here but rounds to the even 2147483648.
  if (!std::isfinite(v) || v < -2147483648.5 || v > 2147483647.5) throw EOverflow("Integer overflow");
  const std::int64_t r = RoundTiesEven(v);
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max()) {
    throw EOverflow("Integer overflow");
  }
  return static_cast<std::int32_t>(r);
}

void TFloatField::SetAsInteger(std::int32_t value) { SetAsFloat(value); }

AnsiString TFloatField::AsString() {
  if (IsNull()) return AnsiString();
  return FormatFloatGeneral(AsFloat(), FPrecision);
}

void TFloatField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  double v = 0;
  // The parsed value goes through SetAsFloat and its own range check.
  if (!ParseFloat(value, v)) InvalidTextError(value, "floating point");
  SetAsFloat(v);
}

TVariant TFloatField::GetAsVariant() {
  if (IsNull()) return TVariant::Null();
  return TVariant::FromDouble(AsFloat());
}

void TFloatField::SetVarValue(const TVariant& value) { SetAsFloat(value.AsDouble()); }

}  // namespace zam

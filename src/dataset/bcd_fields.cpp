/*
 * Implements two decimal field types on top of a packed-decimal native value. TBCDField routes
 * every form through a 64-bit count of ten-thousandths. Reads turn the stored decimal into that
 * count; writes check the count against MinValue/MaxValue, then rescale it to Size places before
 * storing. TFMTBCDField works on the decimal itself: reads go through AsBcd, and every write ends
 * in SetAsBcd, which rescales to Size places or throws EOverflow.
 */
#include "dataset/bcd_fields.h"

#include <cmath>
#include <limits>

#include "platform/exceptions.h"
#include "platform/locale_formats.h"
#include "platform/rounding.h"

namespace zam {
namespace {

// value / 10^digits rounded to the nearest integer, ties to even.
std::int64_t DivideRounded(std::int64_t value, int digits) {
  std::int64_t divisor = 1;
  for (int i = 0; i < digits; ++i) divisor *= 10;
  std::int64_t q = value / divisor;
  const std::int64_t r = value % divisor;
  const std::int64_t twice = r < 0 ? -2 * r : 2 * r;
  // Integer division truncates toward zero, so step one away from zero when the remainder is over
  // half, or exactly half with an odd quotient. With digits 2: 350 gives 3 remainder 50, which is
  // odd, so 4. 250 stays 2. -350 gives -4.
  if (twice > divisor || (twice == divisor && q % 2 != 0)) q += value < 0 ? -1 : 1;
  return q;
}

std::int32_t ToInt32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    throw EOverflow("Integer overflow");
  }
  return static_cast<std::int32_t>(v);
}

}  // namespace

// --- TBCDField ---

bool TBCDField::GetBcd(TBcd& value) { return GetNative(value); }

std::int64_t TBCDField::AsCurrency() {
  TBcd bcd;
  // A null value reads as 0, not as an error.
  if (!GetBcd(bcd)) return 0;
  std::int64_t count = 0;
  if (!BcdToScaledInt64(bcd, 4, count)) throw EOverflow("Value of field '" + DisplayName() + "' is out of range");
  return count;
}

void TBCDField::SetAsCurrency(std::int64_t count) {
  // When both bounds are 0 there is no range check. The error reports values in units, e.g. count
  // 15000 as 1.5.
  if ((FMinValue != 0 || FMaxValue != 0) && (count < FMinValue || count > FMaxValue)) {
    RangeError(static_cast<double>(count) / 10000.0, static_cast<double>(FMinValue) / 10000.0,
               static_cast<double>(FMaxValue) / 10000.0);
  }
  // A negative Size counts as 0 places.
  const int places = Size() < 0 ? 0 : Size();
  TBcd bcd;
  if (places < 4) {
    // The count has more places than the field, so drop 4-places digits, ties to even. Size 2 and
    // count 12345 (1.2345) give 123, stored as 1.23.
    bcd = BcdFromScaledInt64(DivideRounded(count, 4 - places), places);
  } else if (places == 4) {
    bcd = BcdFromScaledInt64(count, 4);  // the count's own places: nothing to rescale
  } else if (!BcdRescale(BcdFromScaledInt64(count, 4), places, bcd)) {
    throw EOverflow("Value of field '" + DisplayName() + "' is out of range");
  }
  SetNative(bcd);
}

// Rounds to whole units, ties to even: 25000 gives 2 and 35000 gives 4. The result is then
// narrowed to 32 bits.
std::int32_t TBCDField::AsInteger() { return ToInt32(DivideRounded(AsCurrency(), 4)); }

// The multiplication is done in 64 bits, so no int32 input overflows here.
void TBCDField::SetAsInteger(std::int32_t value) { SetAsCurrency(static_cast<std::int64_t>(value) * 10000); }

double TBCDField::AsFloat() { return static_cast<double>(AsCurrency()) / 10000.0; }

// Scaled in long double, then rounded ties to even: 1.23456 becomes 12345.6, then 12346.
void TBCDField::SetAsFloat(double value) { SetAsCurrency(RoundTiesEven(static_cast<long double>(value) * 10000.0L)); }

AnsiString TBCDField::AsString() {
  if (IsNull()) return AnsiString();
  return FormatCurrencyAmount(AsCurrency());
}

void TBCDField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  TBcd bcd;
  if (!TryStrToBcd(value, bcd)) InvalidTextError(value, "floating point");
  std::int64_t count = 0;
  // The parsed text becomes a count at 4 places, then goes through SetAsCurrency, so the range
  // check and the rounding to Size both apply.
  if (!BcdToScaledInt64(bcd, 4, count)) throw EOverflow("Value of field '" + DisplayName() + "' is out of range");
  SetAsCurrency(count);
}

TVariant TBCDField::GetAsVariant() {
  if (IsNull()) return TVariant::Null();
  return TVariant::FromCurrency(AsCurrency());
}

void TBCDField::SetVarValue(const TVariant& value) { SetAsCurrency(value.AsCurrency()); }

// --- TFMTBCDField ---

TBcd TFMTBCDField::AsBcd() {
  TBcd bcd;
  if (!GetNative(bcd)) return TBcd{};
  return bcd;
}

void TFMTBCDField::SetAsBcd(const TBcd& value) {
  TBcd bcd;
  if (!BcdRescale(value, Size() < 0 ? 0 : Size(), bcd)) {
    throw EOverflow("Value of field '" + DisplayName() + "' is out of range");
  }
  SetNative(bcd);
}

std::int32_t TFMTBCDField::AsInteger() {
  std::int64_t v = 0;
  // Converted at 0 places, then narrowed to 32 bits; either step can throw EOverflow.
  if (!BcdToScaledInt64(AsBcd(), 0, v)) throw EOverflow("Integer overflow");
  return ToInt32(v);
}

void TFMTBCDField::SetAsInteger(std::int32_t value) { SetAsBcd(BcdFromScaledInt64(value, 0)); }

double TFMTBCDField::AsFloat() { return BcdToDouble(AsBcd()); }

void TFMTBCDField::SetAsFloat(double value) {
  TBcd bcd;
  if (!TryDoubleToBcd(value, bcd)) throw EOverflow("Value of field '" + DisplayName() + "' is out of range");
  SetAsBcd(bcd);
}

// The count is read as a decimal with 4 places, then rescaled to Size by SetAsBcd.
void TFMTBCDField::SetAsCurrency(std::int64_t count) { SetAsBcd(BcdFromScaledInt64(count, 4)); }

AnsiString TFMTBCDField::AsString() {
  if (IsNull()) return AnsiString();
  return BcdToStr(AsBcd());
}

void TFMTBCDField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  TBcd bcd;
  if (!TryStrToBcd(value, bcd)) InvalidTextError(value, "floating point");
  SetAsBcd(bcd);
}

TVariant TFMTBCDField::GetAsVariant() {
  if (IsNull()) return TVariant::Null();
  return TVariant::FromBcd(AsBcd());
}

void TFMTBCDField::SetVarValue(const TVariant& value) { SetAsBcd(value.AsBcd()); }

}  // namespace zam

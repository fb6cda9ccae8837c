/*
 * Shared behaviour of every field: metadata is kept on the field, while every value is passed to
 * or from the owning dataset, so a field without a dataset reads as null and drops its writes.
 * Typed forms fail through AccessError unless a subclass overrides them. The currency and
 * wide-text forms go through the float and text forms, so a subclass gets them by overriding
 * those.
 */
#include "dataset/field.h"

#include "dataset/dataset.h"
#include "dataset/float_currency.h"
#include "dataset/text_convert.h"
#include "platform/exceptions.h"
#include "platform/rounding.h"

namespace zam {

TField::TField(TFieldType dataType) : FDataType(dataType), FSize(DefaultFieldSize(dataType)) {}

TField::~TField() = default;

void TField::SetSize(int size) {
  if (!IsValidFieldSize(FDataType, size)) throw EDatabaseError("Invalid field size");
  FSize = size;
}

int TField::Index() const {
  if (!FDataSet) return -1;
  // A linear scan by identity; a field its dataset does not list also gives -1.
  for (int i = 0; i < FDataSet->FieldCount(); ++i) {
    if (&FDataSet->Fields(i) == this) return i;
  }
  return -1;
}

// Storing empty keeps DisplayName following later FieldName changes.
void TField::SetDisplayLabel(const AnsiString& label) { FDisplayLabel = label == FFieldName ? AnsiString() : label; }

bool TField::GetData(std::string& native) {
  // Cleared first, so a null value or a missing dataset leaves the string empty.
  native.clear();
  return FDataSet != nullptr && FDataSet->ReadFieldData(*this, native);
}

bool TField::GetDataInto(std::string& native) {
  if (FDataSet) return FDataSet->ReadFieldDataInto(*this, native);
  native.clear();
  return false;
}

void TField::SetData(const std::string* native) {
  if (FDataSet) FDataSet->WriteFieldData(*this, native);
}

bool TField::GetDataBytes(void* dest, std::size_t size) {
  return FDataSet != nullptr && FDataSet->ReadFieldBytes(*this, dest, size);
}

void TField::SetDataBytes(const void* data, std::size_t size) {
  if (FDataSet) FDataSet->WriteFieldBytes(*this, data, size);
}

// A zero-byte read copies nothing and reports only whether a value exists.
bool TField::IsNull() { return !GetDataBytes(nullptr, 0); }

void TField::AsStringTo(AnsiString& out) { out = AsString(); }

void TField::Clear() {
  // Calculated and lookup fields are left unchanged.
  if (FFieldKind == fkData || FFieldKind == fkInternalCalc) SetData(nullptr);
}

// AccessError is [[noreturn]], so these defaults need no return value.
std::int32_t TField::AsInteger() { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
bool TField::AsBoolean() { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
double TField::AsFloat() { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
double TField::AsDateTime() { AccessError("DateTime"); }
void TField::SetAsDateTime(double) { AccessError("DateTime"); }
AnsiString TField::AsString() { AccessError("String"); }
void TField::SetAsString(const AnsiString&) { AccessError("String"); }

std::int64_t TField::AsCurrency() { return FloatToCurrency(AsFloat()); }

// A count of 12345 ten-thousandths becomes 1.2345.
void TField::SetAsCurrency(std::int64_t count) { SetAsFloat(static_cast<double>(count) / 10000.0); }

WideString TField::AsWideString() { return AnsiToWide(AsString()); }
void TField::SetAsWideString(const WideString& value) { SetAsString(WideToAnsi(value)); }

TVariant TField::AsVariant() { return GetAsVariant(); }

void TField::SetAsVariant(const TVariant& value) {
  // Null clears before any conversion, so SetVarValue is never reached with a null variant from
  // here.
  if (value.IsNull()) {
    Clear();
    return;
  }
  // Only EVariantError becomes the field message; other exceptions pass through.
  try {
    SetVarValue(value);
  } catch (const EVariantError&) {
    FieldError("Invalid value for field '%s'");
  }
}

TVariant TField::GetAsVariant() { AccessError("Variant"); }
void TField::SetVarValue(const TVariant&) { AccessError("Variant"); }

void TField::AccessError(const char* typeName) const {
  throw EDatabaseError("Cannot access field '" + DisplayName() + "' as type " + typeName);
}

void TField::RangeError(double value, double min, double max) const {
  throw EDatabaseError(FloatToStr(value) + " is not a valid value for field '" + DisplayName() +
                       "'. The allowed range is " + FloatToStr(min) + " to " + FloatToStr(max));
}

void TField::FieldError(const char* format) const {
  std::string message = format;
  const std::size_t at = message.find("%s");
  // Only the first "%s" is replaced.
  if (at != std::string::npos) message.replace(at, 2, DisplayName());
  throw EDatabaseError(message);
}

void TField::InvalidTextError(const AnsiString& text, const char* what) const {
  throw EDatabaseError("'" + text + "' is not a valid " + what + " value for field '" + DisplayName() + "'");
}

}  // namespace zam

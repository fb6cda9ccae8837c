/*
 * Stores a 16-bit word natively and maps it to the true and false display texts taken from
 * DisplayValues.
 */
#include "dataset/boolean_field.h"

#include "dataset/same_text.h"

namespace zam {

int TBooleanField::DefaultWidth() const {
  return static_cast<int>(FTrueText.size() > FFalseText.size() ? FTrueText.size() : FFalseText.size());
}

void TBooleanField::SetDisplayValues(const AnsiString& values) {
  FDisplayValues = values;
  if (values.empty()) {
    FTrueText = "True";
    FFalseText = "False";
    return;
  }
  // Splits at the first semicolon: "Y;N;X" gives "Y" and "N;X". Without a semicolon the false text
  // is empty.
  const std::size_t semicolon = values.find(';');
  FTrueText = values.substr(0, semicolon);
  FFalseText = semicolon == AnsiString::npos ? AnsiString() : values.substr(semicolon + 1);
}

bool TBooleanField::AsBoolean() {
  std::uint16_t v = 0;
  // Any non-zero word reads as true; null reads as false.
  return GetNative(v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) { SetNative(static_cast<std::uint16_t>(value ? 1 : 0)); }

AnsiString TBooleanField::AsString() {
  std::uint16_t v = 0;
  if (!GetNative(v)) return AnsiString();
  return v != 0 ? FTrueText : FFalseText;
}

void TBooleanField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    if (FFalseText.empty()) {
      SetAsBoolean(false);
    } else if (!FTrueText.empty()) {
      Clear();
    } else {
      SetAsBoolean(true);
    }
    return;
  }
  // Matches by prefix and tests the false text first, so with "Yes;Yep" the input "Ye" sets false.
  // Input longer than a display text must equal that text whole.
  if (AnsiSameText(value, FFalseText.substr(0, value.size()))) {
    SetAsBoolean(false);
  } else if (AnsiSameText(value, FTrueText.substr(0, value.size()))) {
    SetAsBoolean(true);
  } else {
    InvalidTextError(value, "boolean");
  }
}

TVariant TBooleanField::GetAsVariant() {
  std::uint16_t v = 0;
  if (!GetNative(v)) return TVariant::Null();
  return TVariant::FromBoolean(v != 0);
}

void TBooleanField::SetVarValue(const TVariant& value) { SetAsBoolean(value.AsBoolean()); }

}  // namespace zam

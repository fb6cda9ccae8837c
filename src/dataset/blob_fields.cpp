/*
 * Blob values are whole byte strings. Clear stores an empty value rather than null, so IsNull
 * judges by content while the field is modified.
 */
#include "dataset/blob_fields.h"

namespace zam {

bool TBlobField::IsNull() {
  std::string native;
  const bool hasValue = GetData(native);
  // While modified, an empty value counts as null whatever GetData reported.
  if (Modified()) return native.empty();
  return !hasValue;
}

void TBlobField::Clear() {
  const std::string empty;
  SetData(&empty);
}

AnsiString TBlobField::AsString() {
  std::string native;
  GetData(native);
  return native;
}

void TBlobField::SetAsString(const AnsiString& value) { SetData(&value); }

TVariant TBlobField::GetAsVariant() { return TVariant::FromAnsi(AsString()); }

void TBlobField::SetVarValue(const TVariant& value) { SetAsString(value.AsAnsi()); }

}  // namespace zam

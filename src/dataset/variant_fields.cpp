/*
 * Keeps a field's variant as Pack bytes and unpacks them on read. Absent data reads as Null, whose
 * text form is empty.
 */
#include "dataset/variant_fields.h"

namespace zam {

AnsiString TVariantField::AsString() {
  const TVariant v = AsVariant();
  return v.IsNull() ? AnsiString() : v.AsAnsi();
}

TVariant TVariantField::GetAsVariant() {
  std::string native;
  if (!GetData(native)) return TVariant::Null();
  return TVariant::Unpack(native);
}

void TVariantField::SetVarValue(const TVariant& value) {
  const std::string native = value.Pack();
  SetData(&native);
}

}  // namespace zam

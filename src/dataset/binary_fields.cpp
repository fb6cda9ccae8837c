/*
 * Binary fields expose their raw native bytes as text and as a byte-array variant. Both write
 * paths end in StoreBytes, which cuts the bytes to Size and pads them only for ftBytes.
 */
#include "dataset/binary_fields.h"

#include "platform/exceptions.h"

namespace zam {

AnsiString TBinaryField::AsString() {
  std::string native;
  if (!GetData(native)) return AnsiString();
  return native;
}

void TBinaryField::StoreBytes(std::string bytes) {
  const std::size_t size = Size() > 0 ? static_cast<std::size_t>(Size()) : 0;
  if (bytes.size() > size) bytes.resize(size);
  // With Size 4, "ab" is stored with two trailing zero bytes for ftBytes, while ftVarBytes keeps
  // the two bytes.
  if (DataType() == ftBytes && bytes.size() < size) bytes.resize(size, '\0');
  SetData(&bytes);
}

void TBinaryField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  StoreBytes(value);
}

TVariant TBinaryField::GetAsVariant() {
  std::string native;
  if (!GetData(native)) return TVariant::Null();
  return TVariant::FromBytes(TBytes(native.begin(), native.end()));
}

void TBinaryField::SetVarValue(const TVariant& value) {
  if (value.VarType() != varByteArray) FieldError("Invalid variant type or size for field '%s'");
  const TBytes bytes = value.AsBytes();
  // Unlike SetAsString, an over-long array is rejected rather than cut.
  if (Size() < 0 || bytes.size() > static_cast<std::size_t>(Size())) {
    FieldError("Invalid variant type or size for field '%s'");
  }
  StoreBytes(std::string(bytes.begin(), bytes.end()));
}

}  // namespace zam

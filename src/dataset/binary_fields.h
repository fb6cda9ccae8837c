#pragma once
// Binary fields: TBytesField (ftBytes, exactly Size bytes) and
// TVarBytesField (ftVarBytes, at most Size bytes). Their text form is the
// bytes as an 8-bit string; their variant form a byte array.

#include "dataset/field.h"

namespace zam {

class TBinaryField : public TField {
 public:
  using TField::TField;
  const char* ClassName() const override { return "TBinaryField"; }

  // The bytes; the empty text when null.
  AnsiString AsString() override;
  // The empty text clears; otherwise the first Size bytes, a fixed-length
  // value padded with zero bytes to Size.
  void SetAsString(const AnsiString& value) override;

 protected:
  TVariant GetAsVariant() override;
  // A byte array of at most Size bytes; anything else fails with
  // "Invalid variant type or size for field '%s'".
  void SetVarValue(const TVariant& value) override;

 private:
  void StoreBytes(std::string bytes);
};

class TBytesField : public TBinaryField {
 public:
  TBytesField() : TBinaryField(ftBytes) {}
  const char* ClassName() const override { return "TBytesField"; }

 protected:
  explicit TBytesField(TFieldType type) : TBinaryField(type) {}
};

class TVarBytesField : public TBytesField {
 public:
  TVarBytesField() : TBytesField(ftVarBytes) {}
  const char* ClassName() const override { return "TVarBytesField"; }
};

}  // namespace zam

#pragma once
// TVariantField (ftVariant): any variant value, kept by the dataset as
// TVariant::Pack bytes; its other forms convert the variant.
// TInterfaceField (ftInterface) and TIDispatchField (ftIDispatch): no value
// form is offered (the variant form reads Null).

#include "dataset/field.h"

namespace zam {

class TVariantField : public TField {
 public:
  TVariantField() : TField(ftVariant) {}
  const char* ClassName() const override { return "TVariantField"; }
  int DefaultWidth() const override { return 15; }

  std::int32_t AsInteger() override { return AsVariant().AsInteger(); }
  void SetAsInteger(std::int32_t v) override { SetVarValue(TVariant::FromInteger(v)); }
  bool AsBoolean() override { return AsVariant().AsBoolean(); }
  void SetAsBoolean(bool v) override { SetVarValue(TVariant::FromBoolean(v)); }
  double AsFloat() override { return AsVariant().AsDouble(); }
  void SetAsFloat(double v) override { SetVarValue(TVariant::FromDouble(v)); }
  double AsDateTime() override { return AsVariant().AsDate(); }
  void SetAsDateTime(double v) override { SetVarValue(TVariant::FromDate(v)); }
  AnsiString AsString() override;
  void SetAsString(const AnsiString& v) override { SetVarValue(TVariant::FromAnsi(v)); }

 protected:
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;
};

class TInterfaceField : public TField {
 public:
  TInterfaceField() : TInterfaceField(ftInterface) {}
  const char* ClassName() const override { return "TInterfaceField"; }

 protected:
  explicit TInterfaceField(TFieldType type) : TField(type) {}
  TVariant GetAsVariant() override { return TVariant::Null(); }
};

class TIDispatchField : public TInterfaceField {
 public:
  TIDispatchField() : TInterfaceField(ftIDispatch) {}
  const char* ClassName() const override { return "TIDispatchField"; }
};

}  // namespace zam

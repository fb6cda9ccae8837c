#pragma once
// Text fields: TStringField (ftString, ftFixedChar), TWideStringField
// (ftWideString) and TGuidField (ftGuid, size 38).
//
// A text field's value never holds a zero byte (anything from one on is
// dropped) and is cut to Size bytes (UTF-16 units for wide text). Its other
// forms go through the text: integers in the integer syntax, floats in the
// general format with 15 digits, booleans by the first character (T, t, Y,
// y are true), date-times in the locale's formats.

#include "dataset/field.h"

namespace zam {

class TStringField : public TField {
 public:
  explicit TStringField(TFieldType type = ftString) : TField(type) {}
  const char* ClassName() const override { return "TStringField"; }
  int DefaultWidth() const override { return Size(); }

  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool on) { FFixedChar = on; }

  std::int32_t AsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  bool AsBoolean() override;
  void SetAsBoolean(bool value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  std::int64_t AsCurrency() override;
  void SetAsCurrency(std::int64_t count) override;
  double AsDateTime() override;
  void SetAsDateTime(double value) override;
  AnsiString AsString() override;
  void AsStringTo(AnsiString& out) override;
  void SetAsString(const AnsiString& value) override;

 protected:
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  bool FFixedChar = false;
};

class TWideStringField : public TStringField {
 public:
  TWideStringField() : TStringField(ftWideString) {}
  const char* ClassName() const override { return "TWideStringField"; }

  AnsiString AsString() override;
  void AsStringTo(AnsiString& out) override;
  void SetAsString(const AnsiString& value) override;
  WideString AsWideString() override;
  void SetAsWideString(const WideString& value) override;

 protected:
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;
};

class TGuidField : public TStringField {
 public:
  TGuidField() : TStringField(ftGuid) { SetSize(38); }
  const char* ClassName() const override { return "TGuidField"; }
  int DefaultWidth() const override { return 38; }
};

}  // namespace zam

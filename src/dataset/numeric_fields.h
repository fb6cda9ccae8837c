#pragma once
// Numeric fields: integers (TIntegerField and its 16-bit and auto-increment
// kin), 64-bit integers (TLargeintField) and floats (TFloatField,
// TCurrencyField). Decimal fields are in bcd_fields.h.
//
// MinValue and MaxValue are checked only when either is not 0; integer
// fields otherwise check the range of their native type. Floats become
// integers by rounding to the nearest, ties to even.

#include "dataset/field.h"

namespace zam {

class TNumericField : public TField {
 public:
  using TField::TField;
  const char* ClassName() const override { return "TNumericField"; }
  const AnsiString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const AnsiString& f) { FDisplayFormat = f; }
  const AnsiString& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const AnsiString& f) { FEditFormat = f; }

 private:
  AnsiString FDisplayFormat;
  AnsiString FEditFormat;
};

// ftInteger (native int32); the base of the 16-bit and auto-increment
// classes, which differ in native width and range.
class TIntegerField : public TNumericField {
 public:
  TIntegerField() : TIntegerField(ftInteger, -2147483647 - 1, 2147483647) {}
  const char* ClassName() const override { return "TIntegerField"; }

  std::int32_t MinValue() const { return FMinValue; }
  void SetMinValue(std::int32_t v) { FMinValue = v; }
  std::int32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(std::int32_t v) { FMaxValue = v; }

  std::int32_t AsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  std::int64_t AsCurrency() override;
  AnsiString AsString() override;
  void SetAsString(const AnsiString& value) override;

 protected:
  TIntegerField(TFieldType type, std::int32_t minRange, std::int32_t maxRange)
      : TNumericField(type), FMinRange(minRange), FMaxRange(maxRange) {}
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  // Range check, then store in the native width.
  void StoreChecked(std::int64_t value);

  std::int32_t FMinRange, FMaxRange;
  std::int32_t FMinValue = 0, FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(ftSmallint, -32768, 32767) {}
  const char* ClassName() const override { return "TSmallintField"; }
};

class TWordField : public TIntegerField {
 public:
  TWordField() : TIntegerField(ftWord, 0, 65535) {}
  const char* ClassName() const override { return "TWordField"; }
};

class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField() : TIntegerField(ftAutoInc, -2147483647 - 1, 2147483647) {}
  const char* ClassName() const override { return "TAutoIncField"; }
};

// ftLargeint (native int64).
class TLargeintField : public TNumericField {
 public:
  TLargeintField() : TNumericField(ftLargeint) {}
  const char* ClassName() const override { return "TLargeintField"; }
  int DefaultWidth() const override { return 15; }

  std::int64_t MinValue() const { return FMinValue; }
  void SetMinValue(std::int64_t v) { FMinValue = v; }
  std::int64_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(std::int64_t v) { FMaxValue = v; }

  std::int64_t AsLargeInt();
  void SetAsLargeInt(std::int64_t value);

  // The low 32 bits, unchecked.
  std::int32_t AsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  AnsiString AsString() override;
  void SetAsString(const AnsiString& value) override;

 protected:
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  std::int64_t FMinValue = 0, FMaxValue = 0;
};

// ftFloat (native double).
class TFloatField : public TNumericField {
 public:
  TFloatField() : TFloatField(ftFloat) {}
  const char* ClassName() const override { return "TFloatField"; }

  double MinValue() const { return FMinValue; }
  void SetMinValue(double v) { FMinValue = v; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double v) { FMaxValue = v; }
  // Significant digits of the text form (15).
  int Precision() const { return FPrecision; }
  void SetPrecision(int p) { FPrecision = p < 2 ? 2 : (p > 15 ? 15 : p); }
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool on) { FCurrency = on; }

  // Rounded to the nearest integer, ties to even; EOverflow beyond 32 bits.
  std::int32_t AsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  AnsiString AsString() override;
  void SetAsString(const AnsiString& value) override;

 protected:
  explicit TFloatField(TFieldType type) : TNumericField(type) {}
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  double FMinValue = 0, FMaxValue = 0;
  int FPrecision = 15;
  bool FCurrency = false;
};

// ftCurrency: a float field displayed as money.
class TCurrencyField : public TFloatField {
 public:
  TCurrencyField() : TFloatField(ftCurrency) { SetCurrency(true); }
  const char* ClassName() const override { return "TCurrencyField"; }
};

}  // namespace zam

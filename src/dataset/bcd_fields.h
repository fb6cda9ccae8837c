#pragma once
// Decimal fields, both with a packed decimal (TBcd) as native value.
//
// TBCDField (ftBCD): Size decimal places (0..32); its own form is the
// currency (a count of ten-thousandths) and the other forms derive from
// it. A stored count with fewer than 4 places is rounded to Size places,
// ties to even; with more the further places are zeros.
//
// TFMTBCDField (ftFMTBcd): a decimal of up to 64 digits with Size places
// (0..64); values are rounded to Size places, ties to even. Its float form
// is the nearest double, its currency form goes through the float.

#include "dataset/bcd.h"
#include "dataset/numeric_fields.h"

namespace zam {

class TBCDField : public TNumericField {
 public:
  TBCDField() : TNumericField(ftBCD) {}
  const char* ClassName() const override { return "TBCDField"; }
  int DefaultWidth() const override { return FPrecision > 0 ? FPrecision + 1 : 10; }

  int Precision() const { return FPrecision; }
  void SetPrecision(int precision) { FPrecision = precision; }
  // Counts of ten-thousandths; checked only when either is not 0.
  std::int64_t MinValue() const { return FMinValue; }
  void SetMinValue(std::int64_t count) { FMinValue = count; }
  std::int64_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(std::int64_t count) { FMaxValue = count; }
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool on) { FCurrency = on; }

  // EOverflow "Value of field '%s' is out of range" when the stored decimal
  // does not fit 64 bits as a count.
  std::int64_t AsCurrency() override;
  void SetAsCurrency(std::int64_t count) override;
  std::int32_t AsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  AnsiString AsString() override;
  void SetAsString(const AnsiString& value) override;

  bool GetBcd(TBcd& value);  // false when null

 protected:
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  int FPrecision = 0;
  std::int64_t FMinValue = 0, FMaxValue = 0;
  bool FCurrency = false;
};

class TFMTBCDField : public TNumericField {
 public:
  TFMTBCDField() : TNumericField(ftFMTBcd) {}
  const char* ClassName() const override { return "TFMTBCDField"; }
  int DefaultWidth() const override { return FPrecision > 0 ? FPrecision + 1 : 10; }

  int Precision() const { return FPrecision; }
  void SetPrecision(int precision) { FPrecision = precision; }

  TBcd AsBcd();  // 0 when null
  // Rounded to Size places; EOverflow "Value of field '%s' is out of range"
  // when that needs more than 64 digits.
  void SetAsBcd(const TBcd& value);

  std::int32_t AsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  double AsFloat() override;
  void SetAsFloat(double value) override;
  void SetAsCurrency(std::int64_t count) override;
  AnsiString AsString() override;
  void SetAsString(const AnsiString& value) override;

 protected:
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  int FPrecision = 0;
};

}  // namespace zam

#pragma once
// TBooleanField (ftBoolean): native 16-bit word, 0 false, 1 when written
// true, any non-zero word read as true. Its display texts are "True" and
// "False" unless DisplayValues gives "<true text>;<false text>".

#include "dataset/field.h"

namespace zam {

class TBooleanField : public TField {
 public:
  TBooleanField() : TField(ftBoolean) {}
  const char* ClassName() const override { return "TBooleanField"; }
  // The length of the longer display text.
  int DefaultWidth() const override;

  const AnsiString& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const AnsiString& values);
  const AnsiString& TrueText() const { return FTrueText; }
  const AnsiString& FalseText() const { return FFalseText; }

  bool AsBoolean() override;
  void SetAsBoolean(bool value) override;
  // The true or false text; the empty text when null.
  AnsiString AsString() override;
  // The empty text: false when the false text is empty, else null when the
  // true text is not empty, else true. Other texts: false when equal
  // (without regard to case) to the false text cut to the text's length,
  // else true when equal to the true text cut likewise, else
  // "'%s' is not a valid boolean value for field '%s'".
  void SetAsString(const AnsiString& value) override;

 protected:
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  AnsiString FDisplayValues;
  AnsiString FTrueText = "True";
  AnsiString FFalseText = "False";
};

}  // namespace zam

#pragma once
// Blob fields: TBlobField (ftBlob, ftFmtMemo, ftParadoxOle, ftDBaseOle,
// ftTypedBinary, ftOraBlob), TMemoField (ftMemo, ftOraClob) and
// TGraphicField (ftGraphic). The value is a byte sequence of any length.
//
// The variant form is never Null: a null value gives the empty 8-bit text.
// Clearing empties the value whatever the field's kind; while a written
// value is not yet posted, the field is null when it is empty.

#include "dataset/field.h"

namespace zam {

class TBlobField : public TField {
 public:
  explicit TBlobField(TFieldType type = ftBlob) : TField(type) {}
  const char* ClassName() const override { return "TBlobField"; }
  bool IsBlob() const override { return true; }

  TFieldType BlobType() const { return DataType(); }

  bool IsNull() override;
  void Clear() override;
  // Every byte of the value, unchanged.
  AnsiString AsString() override;
  // Replaces the whole value with the bytes of the text.
  void SetAsString(const AnsiString& value) override;

 protected:
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TFieldType type = ftMemo) : TBlobField(type) {}
  const char* ClassName() const override { return "TMemoField"; }
};

class TGraphicField : public TBlobField {
 public:
  TGraphicField() : TBlobField(ftGraphic) {}
  const char* ClassName() const override { return "TGraphicField"; }
};

}  // namespace zam

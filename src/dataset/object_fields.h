#pragma once
// Object fields: TObjectField with TADTField (ftADT), TArrayField (ftArray,
// Size elements), TDataSetField (ftDataSet) and TReferenceField
// (ftReference). They hold child fields (made from the definition's child
// definitions) and no value of their own; the in-memory table keeps only
// ADT and array columns.

#include <memory>
#include <vector>

#include "dataset/field.h"

namespace zam {

class TObjectField : public TField {
 public:
  using TField::TField;
  const char* ClassName() const override { return "TObjectField"; }
  // 10 without child fields, else (10 + the children's default widths) / 2.
  int DefaultWidth() const override;

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField& Fields(int index) const;
  // Takes ownership; the child belongs to `dataSet` and to this field.
  TField& AddChild(std::unique_ptr<TField> child, TDataSet& dataSet);

  // The child values as "(a, b)", or "(ADT)"-like text without children.
  AnsiString AsString() override;

 protected:
  // Null (variant arrays are not kept).
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  std::vector<std::unique_ptr<TField>> FFields;
};

class TADTField : public TObjectField {
 public:
  TADTField() : TObjectField(ftADT) {}
  const char* ClassName() const override { return "TADTField"; }
};

class TArrayField : public TObjectField {
 public:
  TArrayField() : TObjectField(ftArray) {}
  const char* ClassName() const override { return "TArrayField"; }
};

class TDataSetField : public TObjectField {
 public:
  TDataSetField() : TDataSetField(ftDataSet) {}
  const char* ClassName() const override { return "TDataSetField"; }

 protected:
  explicit TDataSetField(TFieldType type) : TObjectField(type) {}
};

class TReferenceField : public TDataSetField {
 public:
  TReferenceField() : TDataSetField(ftReference) {}
  const char* ClassName() const override { return "TReferenceField"; }
};

}  // namespace zam

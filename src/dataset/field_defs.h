#pragma once
// Field definitions: the declared shape of a dataset's columns.
//
// TFieldDefs is an ordered collection of TFieldDef whose names are unique
// without regard to case. Add(name, type, size, required) sets the name,
// then the type (which resets Size to the type's default and Precision to
// 0), then the size, then faRequired; when any step fails the new
// definition is removed again and the error propagates.

#include <memory>
#include <vector>

#include "dataset/field_types.h"
#include "platform/ansi.h"

namespace zam {

class TDataSet;
class TField;
class TFieldDefs;

class TFieldDef {
 public:
  explicit TFieldDef(TFieldDefs* collection);
  ~TFieldDef();
  TFieldDef(const TFieldDef&) = delete;
  TFieldDef& operator=(const TFieldDef&) = delete;

  const AnsiString& Name() const { return FName; }
  // EDatabaseError "A component named %s already exists" when another
  // definition of the collection has the name.
  void SetName(const AnsiString& name);
  const AnsiString& DisplayName() const { return FName; }

  TFieldType DataType() const { return FDataType; }
  // Also sets Precision to 0 and Size to the type's default size.
  void SetDataType(TFieldType type);

  int Size() const { return FSize; }
  // A non-zero size outside the type's allowed sizes fails with
  // EDatabaseError "Invalid field size" and leaves the size unchanged.
  void SetSize(int size);

  int Precision() const { return FPrecision; }
  void SetPrecision(int precision) { FPrecision = precision; }

  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes attributes) { FAttributes = attributes; }
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool required) { FAttributes.Set(faRequired, required); }

  bool InternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool on) { FInternalCalcField = on; }

  // Nested definitions of ftADT and ftArray columns (made on first use).
  TFieldDefs& ChildDefs();
  bool HasChildDefs() const;

  TFieldDefs* Collection() const { return FCollection; }
  int Index() const;  // position in the collection
  int FieldNo() const { return Index() + 1; }

  // Creates the field of this definition, owned by `owner` and appended to
  // its fields (or, with a parent, to the parent's child fields). Fails
  // with "Field '%s' is of an unknown type" for ftUnknown/ftCursor and with
  // "Invalid field size" when the size does not suit the type.
  TField& CreateField(TDataSet& owner, TField* parent = nullptr) const;

  // Copies name, type, size, precision, attributes, the internal
  // calculation flag and the child definitions (recursively).
  void Assign(const TFieldDef& source);

 private:
  TFieldDefs* FCollection;
  AnsiString FName;
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FPrecision = 0;
  TFieldAttributes FAttributes;
  bool FInternalCalcField = false;
  std::unique_ptr<TFieldDefs> FChildDefs;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TFieldDef* parentDef = nullptr) : FParentDef(parentDef) {}
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TFieldDef& operator[](int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  TFieldDef* ParentDef() const { return FParentDef; }

  // A new unnamed definition at the end.
  TFieldDef& AddFieldDef();
  // EDatabaseError "Field name missing" for an empty name; see the header.
  TFieldDef& Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);

  int IndexOf(std::string_view name) const;      // -1 when absent
  TFieldDef* Find(std::string_view name) const;  // nullptr when absent
  void Delete(int index);
  void Remove(const TFieldDef& def);
  void Clear() { FItems.clear(); }

  void Assign(const TFieldDefs& source);

  // Set when the definitions reflect the dataset's current structure.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool updated) { FUpdated = updated; }

 private:
  friend class TFieldDef;
  TFieldDef* FParentDef;
  std::vector<std::unique_ptr<TFieldDef>> FItems;
  bool FUpdated = false;
};

}  // namespace zam

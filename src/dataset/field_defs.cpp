/*
 * Implements column definitions and their ordered collection of case-insensitively unique names,
 * and turns a definition into a live field. Each definition points back at its collection, so
 * SetName can reject a name held by another entry and Index can find its position by scanning.
 * CreateField builds the field through the type factory and copies size, name, flags and precision
 * onto it. It then attaches the field to the dataset or to an object parent and recurses into
 * child definitions with the new field as their parent. Assign copies a definition or a whole
 * collection, child definitions included.
 */
#include "dataset/field_defs.h"

#include "dataset/bcd_fields.h"
#include "dataset/dataset.h"
#include "dataset/field.h"
#include "dataset/field_factory.h"
#include "dataset/object_fields.h"
#include "dataset/same_text.h"
#include "dataset/string_fields.h"
#include "platform/exceptions.h"

namespace zam {

TFieldDef::TFieldDef(TFieldDefs* collection) : FCollection(collection) {}
TFieldDef::~TFieldDef() = default;

void TFieldDef::SetName(const AnsiString& name) {
  if (FCollection && !name.empty()) {
    TFieldDef* other = FCollection->Find(name);
    // Comparing with this lets a definition be renamed to its own name, or to a case variant of
    // it, without failing.
    if (other && other != this) throw EDatabaseError("A component named " + name + " already exists");
  }
  FName = name;
}

void TFieldDef::SetDataType(TFieldType type) {
  FDataType = type;
  FPrecision = 0;
  // Add sets the size right after this, so with its default size 0 the type's default (e.g. 20 for
  // ftString) is replaced by 0.
  FSize = DefaultFieldSize(type);
}

void TFieldDef::SetSize(int size) {
  // Zero skips the check but is stored. CreateField checks again, so ftBytes with size 0 is kept
  // here and fails only when the field is made.
  if (size != 0 && !IsValidFieldSize(FDataType, size)) throw EDatabaseError("Invalid field size");
  FSize = size;
}

TFieldDefs& TFieldDef::ChildDefs() {
  // Created on first use, with this definition as the new collection's parent.
  if (!FChildDefs) FChildDefs = std::make_unique<TFieldDefs>(this);
  return *FChildDefs;
}

bool TFieldDef::HasChildDefs() const { return FChildDefs && FChildDefs->Count() > 0; }

int TFieldDef::Index() const {
  if (!FCollection) return -1;
  for (int i = 0; i < FCollection->Count(); ++i) {
    // Matches by address, not by name. FieldNo builds on this result.
    if (&(*FCollection)[i] == this) return i;
  }
  return -1;
}

TField& TFieldDef::CreateField(TDataSet& owner, TField* parent) const {
  if (!HasFieldClass(FDataType)) {
    throw EDatabaseError("Field '" + FName + "' is of an unknown type");
  }
  // Needed because SetSize lets 0 through and Assign copies FSize without any check.
  if (!IsValidFieldSize(FDataType, FSize)) throw EDatabaseError("Invalid field size");
  // Not null here: every type that passes HasFieldClass has a case in CreateFieldOfType.
  std::unique_ptr<TField> field = CreateFieldOfType(FDataType);
  field->SetSize(FSize);
  field->SetFieldName(FName);
  field->SetRequired(Required());
  field->SetReadOnly(FAttributes.Contains(faReadonly));
  if (FInternalCalcField) field->SetFieldKind(fkInternalCalc);
  // Precision reaches only BCD and FMT BCD fields; other types ignore FPrecision.
  if (auto* bcd = dynamic_cast<TBCDField*>(field.get())) bcd->SetPrecision(FPrecision);
  if (auto* fmtBcd = dynamic_cast<TFMTBCDField*>(field.get())) fmtBcd->SetPrecision(FPrecision);
  if (auto* text = dynamic_cast<TStringField*>(field.get())) {
    // A string field becomes fixed-length either from the faFixed attribute or from the
    // ftFixedChar type.
    if (FAttributes.Contains(faFixed) || FDataType == ftFixedChar) text->SetFixedChar(true);
  }
  TField* made = nullptr;
  // A null parent, or one that is not an object field, makes the field a top-level field of the
  // dataset.
  if (auto* objectParent = dynamic_cast<TObjectField*>(parent)) {
    made = &objectParent->AddChild(std::move(field), owner);
  } else {
    made = &owner.AddField(std::move(field));
  }
  // Children are made after the parent is attached, so each child receives the attached field as
  // its parent; nesting recurses to any depth.
  if (FChildDefs) {
    for (int i = 0; i < FChildDefs->Count(); ++i) (*FChildDefs)[i].CreateField(owner, made);
  }
  return *made;
}

void TFieldDef::Assign(const TFieldDef& source) {
  // SetName runs first, so a name clash throws before any other member changes.
  SetName(source.FName);
  FDataType = source.FDataType;
  FSize = source.FSize;
  FPrecision = source.FPrecision;
  FAttributes = source.FAttributes;
  FInternalCalcField = source.FInternalCalcField;
  // A source without children clears ours instead of destroying the collection, so references
  // obtained from ChildDefs stay valid.
  if (source.HasChildDefs()) {
    ChildDefs().Assign(*source.FChildDefs);
  } else if (FChildDefs) {
    FChildDefs->Clear();
  }
}

TFieldDef& TFieldDefs::AddFieldDef() {
  // The back pointer given here is what SetName and Index rely on.
  FItems.push_back(std::make_unique<TFieldDef>(this));
  return *FItems.back();
}

TFieldDef& TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
  if (name.empty()) throw EDatabaseError("Field name missing");
  TFieldDef& def = AddFieldDef();
  // If any step fails (e.g. ftInteger with size 4 gives "Invalid field size"), the new entry is
  // still last, so pop_back removes exactly it and the collection is unchanged.
  try {
    def.SetName(name);
    def.SetDataType(type);
    def.SetSize(size);
    def.SetRequired(required);
  } catch (...) {
    FItems.pop_back();
    throw;
  }
  return def;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    // Case-insensitive match; the first match wins.
    if (AnsiSameText(FItems[static_cast<std::size_t>(i)]->Name(), name)) return i;
  }
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

void TFieldDefs::Delete(int index) {
  // Erasing destroys the owned definition, so references to it no longer point to a live object.
  if (index < 0 || index >= Count()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  FItems.erase(FItems.begin() + index);
}

void TFieldDefs::Remove(const TFieldDef& def) {
  const int i = def.Index();
  // A definition of another collection, or of none, is ignored, because its Index would refer to a
  // different list.
  if (def.Collection() == this && i >= 0) Delete(i);
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  // Self-assignment returns early because Clear would empty the source before it is copied.
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) AddFieldDef().Assign(source[i]);
}

}  // namespace zam

/*
 * Implements index definitions and their collection on the same pattern as field definitions.
 * Names are unique without regard to case, a definition finds its position by scanning its
 * collection, and Add rolls back a new entry whose setup fails. One text member serves as either
 * the field list or the expression, and ixExpression decides which accessor exposes it. The flag
 * conversions translate between the option set and the four booleans that table files carry.
 */
#include "dataset/index_defs.h"

#include "dataset/same_text.h"
#include "platform/exceptions.h"

namespace zam {

void TIndexDef::SetName(const AnsiString& name) {
  if (FCollection && !name.empty()) {
    TIndexDef* other = FCollection->Find(name);
    if (other && other != this) throw EDatabaseError("A component named " + name + " already exists");
  }
  FName = name;
}

AnsiString TIndexDef::DisplayName() const {
  // Only an empty-named definition with ixPrimary gets the placeholder; a named primary index
  // shows its name.
  if (FName.empty() && FOptions.Contains(ixPrimary)) return "<Primary>";
  return FName;
}

AnsiString TIndexDef::Fields() const { return FOptions.Contains(ixExpression) ? AnsiString() : FFieldExpression; }

void TIndexDef::SetFields(const AnsiString& fields) {
  // Clearing ixExpression makes the stored text read back through Fields rather than Expression.
  FOptions.Exclude(ixExpression);
  FFieldExpression = fields;
}

AnsiString TIndexDef::Expression() const { return FOptions.Contains(ixExpression) ? FFieldExpression : AnsiString(); }

void TIndexDef::SetExpression(const AnsiString& expression) {
  FOptions.Include(ixExpression);
  FFieldExpression = expression;
}

int TIndexDef::Index() const {
  if (!FCollection) return -1;
  for (int i = 0; i < FCollection->Count(); ++i) {
    if (&(*FCollection)[i] == this) return i;
  }
  return -1;
}

void TIndexDef::Assign(const TIndexDef& source) {
  SetName(source.FName);
  FFieldExpression = source.FFieldExpression;
  // Options are copied whole, so ixExpression travels with the text and the copy reads back as
  // Fields or Expression just as the source does.
  FOptions = source.FOptions;
  FDescFields = source.FDescFields;
  FCaseInsFields = source.FCaseInsFields;
}

TIndexOptionFlags IndexOptionFlags(TIndexOptions options) noexcept {
  TIndexOptionFlags f;
  // ixPrimary and ixExpression are dropped, so a round trip through IndexOptionsFromFlags loses
  // them.
  f.Descending = options.Contains(ixDescending);
  f.CaseInsensitive = options.Contains(ixCaseInsensitive);
  f.NonMaintained = options.Contains(ixNonMaintained);
  f.Unique = options.Contains(ixUnique);
  return f;
}

TIndexOptions IndexOptionsFromFlags(const TIndexOptionFlags& flags) noexcept {
  TIndexOptions o;
  // Set both includes and excludes, starting from an empty set.
  o.Set(ixDescending, flags.Descending);
  o.Set(ixCaseInsensitive, flags.CaseInsensitive);
  o.Set(ixNonMaintained, flags.NonMaintained);
  o.Set(ixUnique, flags.Unique);
  return o;
}

TIndexDef& TIndexDefs::AddIndexDef() {
  FItems.push_back(std::make_unique<TIndexDef>(this));
  return *FItems.back();
}

TIndexDef& TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
  TIndexDef& def = AddIndexDef();
  try {
    def.SetName(name);
    def.SetFields(fields);
    // SetOptions runs after SetFields and replaces the whole set, so an ixExpression in options
    // makes the fields text read back as Expression.
    def.SetOptions(options);
  } catch (...) {
    // The new entry is still last, so pop_back removes just it.
    FItems.pop_back();
    throw;
  }
  return def;
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    if (AnsiSameText(FItems[static_cast<std::size_t>(i)]->Name(), name)) return i;
  }
  return -1;
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

void TIndexDefs::Delete(int index) {
  if (index < 0 || index >= Count()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  FItems.erase(FItems.begin() + index);
}

void TIndexDefs::Assign(const TIndexDefs& source) {
  // Self-assignment returns early because Clear would empty the source before it is copied.
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) AddIndexDef().Assign(source[i]);
}

}  // namespace zam

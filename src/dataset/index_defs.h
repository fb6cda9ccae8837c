#pragma once
// Index definitions: name, indexed fields (or an expression) and options.
//
// Fields and Expression share one text: Fields reads empty while
// ixExpression is set and Expression reads empty while it is not; setting
// Fields clears ixExpression, setting Expression sets it.

#include <memory>
#include <vector>

#include "dataset/field_types.h"
#include "platform/ansi.h"

namespace zam {

class TIndexDefs;

class TIndexDef {
 public:
  explicit TIndexDef(TIndexDefs* collection) : FCollection(collection) {}

  const AnsiString& Name() const { return FName; }
  // EDatabaseError "A component named %s already exists" on a duplicate.
  void SetName(const AnsiString& name);
  // Name, or "<Primary>" for an unnamed primary index.
  AnsiString DisplayName() const;

  AnsiString Fields() const;
  void SetFields(const AnsiString& fields);
  AnsiString Expression() const;
  void SetExpression(const AnsiString& expression);

  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions options) { FOptions = options; }

  // Optional per-field lists, ";"-separated (empty unless set).
  const AnsiString& DescFields() const { return FDescFields; }
  void SetDescFields(const AnsiString& v) { FDescFields = v; }
  const AnsiString& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const AnsiString& v) { FCaseInsFields = v; }

  int Index() const;
  void Assign(const TIndexDef& source);

 private:
  TIndexDefs* FCollection;
  AnsiString FName;
  AnsiString FFieldExpression;  // Fields or Expression, by ixExpression
  TIndexOptions FOptions;
  AnsiString FDescFields;
  AnsiString FCaseInsFields;
};

// How table files carry index options: four flags. ixPrimary and
// ixExpression are not carried.
struct TIndexOptionFlags {
  bool Descending = false;
  bool CaseInsensitive = false;
  bool NonMaintained = false;
  bool Unique = false;
  friend bool operator==(const TIndexOptionFlags&, const TIndexOptionFlags&) = default;
};
TIndexOptionFlags IndexOptionFlags(TIndexOptions options) noexcept;
TIndexOptions IndexOptionsFromFlags(const TIndexOptionFlags& flags) noexcept;

class TIndexDefs {
 public:
  TIndexDefs() = default;
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TIndexDef& operator[](int index) const { return *FItems.at(static_cast<std::size_t>(index)); }

  TIndexDef& AddIndexDef();
  // Adds a definition and sets its name, Fields and Options; a failure
  // removes it again.
  TIndexDef& Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);

  int IndexOf(std::string_view name) const;
  TIndexDef* Find(std::string_view name) const;
  void Delete(int index);
  void Clear() { FItems.clear(); }
  void Assign(const TIndexDefs& source);

  bool Updated() const { return FUpdated; }
  void SetUpdated(bool updated) { FUpdated = updated; }

 private:
  friend class TIndexDef;
  std::vector<std::unique_ptr<TIndexDef>> FItems;
  bool FUpdated = false;
};

}  // namespace zam

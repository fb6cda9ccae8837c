#pragma once
// TzamIndex: an ordered list of references to the stored records of a
// table. The row-order index keeps records in the order they were stored;
// a sorted index keeps them in the order of its key fields.
//
// Index field names: field names separated by ";", each optionally
// followed by ":" and letters (any order, any case) that set the field's
// option bits: C case-insensitive, D descending, N ignore nulls, P partial
// key, L ignore locale. The index's own options add the same bits to every
// field.

#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/field_types.h"
#include "memtable/mem_table_types.h"
#include "memtable/zam_list.h"
#include "memtable/zam_record.h"
#include "platform/ansi.h"

namespace zam {

class TField;
class TzamCommon;
class TzamIndexes;

enum TzamIndexKind : std::uint8_t { ikRowOrder = 0, ikSorted = 1 };

// Option byte of an index field.
inline constexpr std::uint8_t ifoDescending = 0x01;
inline constexpr std::uint8_t ifoCaseInsensitive = 0x02;
inline constexpr std::uint8_t ifoPartialKey = 0x04;
inline constexpr std::uint8_t ifoIgnoreNulls = 0x08;
inline constexpr std::uint8_t ifoIgnoreLocale = 0x10;

struct TzamIndexField {
  TField* Field = nullptr;
  std::uint8_t Options = 0;
  int FieldNo = 0;  // field number in the record layout; 0 for calculated fields
  int Offset = -1;  // slot offset of a calculated field inside the calculated area
  TFieldType Type = ftUnknown;
  int Size = 0;
};

class TzamIndex {
 public:
  TzamIndex(TzamIndexes& owner, AnsiString name, TzamIndexKind kind);
  TzamIndex(const TzamIndex&) = delete;
  TzamIndex& operator=(const TzamIndex&) = delete;

  const AnsiString& Name() const { return FName; }
  const AnsiString& FieldNames() const { return FFieldNames; }
  // Parses and resolves the index field names against the table's fields.
  // "Field '%s' not found" or "Can't index on field %s" (EDatabaseError).
  void SetFieldNames(const AnsiString& names);
  const std::vector<TzamIndexField>& Fields() const { return FFields; }
  TzamMemTableCompareOptions Options() const { return FOptions; }
  void SetOptions(TzamMemTableCompareOptions options);
  TzamIndexKind Kind() const { return FKind; }
  bool Internal() const { return FInternal; }
  void SetInternal(bool on) { FInternal = on; }
  bool IsRowOrder() const { return FRowOrder; }
  void SetRowOrder(bool on) { FRowOrder = on; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool on) { FEnabled = on; }
  bool InOrder() const { return FInOrder; }
  void SetInOrder(bool on) {
    FInOrder = on;
    if (!on) FSlotOrdered = false;
  }
  // True while the references are exactly what a rebuild of this row-order
  // index would load: every taken record of the storage, in slot order.
  bool SlotOrdered() const { return FSlotOrdered; }
  void SetSlotOrdered(bool on) { FSlotOrdered = on; }
  // Statuses whose rows the index takes, status n being bit n.
  std::uint8_t TakesStatuses() const { return FTakesStatuses; }
  void SetTakesStatuses(std::uint8_t bits) { FTakesStatuses = bits; }
  bool Takes(std::uint8_t rowStatus) const { return rowStatus < 8 && ((FTakesStatuses >> rowStatus) & 1u); }
  bool Maintained() const { return !(FOptions & mtcoNonMaintained) && FEnabled; }
  int Number() const;

  TzamList<PzamRecord>& RowRefs() { return FRowRefs; }
  const TzamList<PzamRecord>& RowRefs() const { return FRowRefs; }
  int Count() const { return FRowRefs.Count(); }
  PzamRecord Get(int pos) const { return FRowRefs.Get(pos); }

  // Compares two records under the index; with tieBreak equal keys are
  // ordered by IndexPos and slot. `a` is the key record: with the
  // ignore-nulls option a field null in `a` is skipped.
  int Compare(const TzamRecord* a, const TzamRecord* b, bool tieBreak) const;
  // Rebuilds the references from the storage (sorted indexes sort them and
  // test uniqueness).
  void Rebuild();
  // Rebuilds when not in order.
  void EnsureInOrder() {
    if (!FInOrder) Rebuild();
  }
  void ClearRefs(bool inOrder);

  // Sorted search for the key record `rec`: the first position whose record
  // compares greater than rec (upper bound; with tieBreak, the position that
  // a rebuild would give rec among equal keys), and the first whose record
  // is not less (lower bound).
  int UpperBound(const TzamRecord* rec, bool tieBreak = false) const;
  int LowerBound(const TzamRecord* rec) const;
  // Position of a stored record, -1 when absent; hint is tried first.
  int Find(const TzamRecord* rec, int hint = -1) const;
  // A record other than `except` with a key equal to rec's, or nullptr.
  const TzamRecord* FindEqualKey(const TzamRecord* rec, const TzamRecord* except) const;

 private:
  int CompareField(const TzamIndexField& f, const TzamRecord* a, const TzamRecord* b) const;
  // A stored record against the key record searched for.
  int CompareToKey(const TzamRecord* stored, const TzamRecord* key, bool tieBreak) const;
  TzamCommon& Storage() const;
  void CheckUniqueSorted() const;
  // Sorts the references through byte-comparable keys (zam_index_keys.h).
  void SortByKeys();

  TzamIndexes& FOwner;
  AnsiString FName;
  AnsiString FFieldNames;
  std::vector<TzamIndexField> FFields;
  TzamMemTableCompareOptions FOptions = 0;
  TzamIndexKind FKind;
  bool FInternal = false;
  bool FRowOrder = false;
  bool FEnabled = true;
  bool FInOrder = false;
  bool FSlotOrdered = false;
  std::uint8_t FTakesStatuses = (1u << rsUnchanged) | (1u << rsModified) | (1u << rsInserted);
  TzamList<PzamRecord> FRowRefs;
};

}  // namespace zam

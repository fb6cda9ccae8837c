/*
 * Keeps one table's indexes in step with its index definitions and with each added, edited or
 * deleted record. The row-order index is made in the constructor and skipped by every removal
 * loop, so it stays at position 0, and FCurrent falls back to it whenever the current index is
 * removed. An edit takes two calls in order: RecordEditing takes the stored record out of each
 * sorted index whose key changes and lists those in FPendingEdit, then RecordEdited puts it back
 * into them. An index that is not maintained is marked out of order and rebuilt later, for example
 * by SyncIndexes.
 */
#include "memtable/zam_indexes.h"

#include <algorithm>

#include "dataset/same_text.h"
#include "memtable/zam_common.h"
#include "platform/exceptions.h"

namespace zam {

TzamIndexes::TzamIndexes(TzamIndexHost& host) : FHost(host) {
  auto rowOrder = std::make_unique<TzamIndex>(*this, AnsiString(kRowOrderIndexName), ikRowOrder);
  rowOrder->SetInternal(true);
  rowOrder->SetRowOrder(true);
  rowOrder->SetInOrder(true);
  FRowOrder = rowOrder.get();
  FCurrent = FRowOrder;
  FItems.push_back(std::move(rowOrder));
}

int TzamIndexes::IndexOf(const TzamIndex* index) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == index) return static_cast<int>(i);
  }
  return -1;
}

TzamIndex* TzamIndexes::Find(std::string_view name) const {
  for (const auto& ix : FItems) {
    if (AnsiSameText(ix->Name(), name)) return ix.get();
  }
  return nullptr;
}

// The new index is in order only over empty storage, where an empty index already matches.
// Otherwise it waits for a rebuild, such as the one SyncIndexes runs for out-of-order indexes.
TzamIndex& TzamIndexes::AddSorted(const TIndexDef& def) {
  const AnsiString fields = def.Fields();
  if (fields.empty()) throw EMemTableError("Missing Name or FieldNames in IndexDef!");
  auto ix = std::make_unique<TzamIndex>(*this, def.Name(), ikSorted);
  const TIndexOptions o = def.Options();
  TzamMemTableCompareOptions options = 0;
  if (o.Contains(ixUnique)) options |= mtcoUnique;
  if (o.Contains(ixDescending)) options |= mtcoDescending;
  if (o.Contains(ixCaseInsensitive)) options |= mtcoCaseInsensitive;
  if (o.Contains(ixNonMaintained)) options |= mtcoNonMaintained;
  ix->SetOptions(options);
  ix->SetFieldNames(fields);
  ix->SetInOrder(Storage().RecordCount() == 0);
  FItems.push_back(std::move(ix));
  return *FItems.back();
}

// Walks backwards so that erasing position i leaves the positions still to visit unchanged.
// FPendingEdit is cleared because it may point to erased indexes.
void TzamIndexes::DropIndexes() {
  for (int i = Count() - 1; i >= 0; --i) {
    TzamIndex* ix = FItems[static_cast<std::size_t>(i)].get();
    ix->ClearRefs(false);
    if (ix == FRowOrder) continue;
    if (ix == FCurrent) FCurrent = FRowOrder;
    if (ix == FSortIndex) FSortIndex = nullptr;
    FItems.erase(FItems.begin() + i);
  }
  FPendingEdit.clear();
}

void TzamIndexes::BuildIndexes() {
  DropIndexes();
  const TIndexDefs& defs = FHost.HostIndexDefs();
  for (int i = 0; i < defs.Count(); ++i) AddSorted(defs[i]);
}

// Removes each index whose name no longer has a definition, but never the row-order or sort index.
// It then adds each definition that no index has by name and rebuilds every out-of-order index.
// The host refreshes only when the current index was removed or rebuilt and the table is open.
void TzamIndexes::SyncIndexes() {
  bool currentChanged = false;
  const TIndexDefs& defs = FHost.HostIndexDefs();
  for (int i = Count() - 1; i >= 0; --i) {
    TzamIndex* ix = FItems[static_cast<std::size_t>(i)].get();
    if (ix == FRowOrder || ix == FSortIndex) continue;
    if (defs.Find(ix->Name())) continue;
    if (ix == FCurrent) {
      FCurrent = FRowOrder;
      currentChanged = true;
    }
    FItems.erase(FItems.begin() + i);
  }
  for (int i = 0; i < defs.Count(); ++i) {
    if (!Find(defs[i].Name())) AddSorted(defs[i]);
  }
  for (const auto& ix : FItems) {
    if (!ix->InOrder()) {
      ix->Rebuild();
      if (ix.get() == FCurrent) currentChanged = true;
    }
  }
  if (currentChanged && FHost.HostIsOpen()) FHost.HostRefresh();
}

void TzamIndexes::InvalidateAll() {
  for (const auto& ix : FItems) ix->SetInOrder(false);
}

void TzamIndexes::RebuildAll() {
  for (const auto& ix : FItems) ix->Rebuild();
}

void TzamIndexes::ClearAllRefs() {
  for (const auto& ix : FItems) ix->ClearRefs(true);
  FPendingEdit.clear();
}

int TzamIndexes::RecordAdded(PzamRecord rec, bool posting, bool inserted, int insertPos) {
  const bool enable = FHost.HostEnableIndexes();
  int currentPos = -1;
  for (const auto& p : FItems) {
    TzamIndex* ix = p.get();
    if (!enable || !ix->Maintained()) {
      // An unmaintained index is rebuilt before its next use. A row-order
      // index that holds the storage in slot order, meeting a record stored
      // behind every other, takes it at the end instead: that is exactly
      // what the rebuild would load, and bulk appends with upkeep off stay
      // linear.
      if (ix->Kind() == ikRowOrder && ix->InOrder() && ix->SlotOrdered() && ix->Takes(rec->RowStatus) &&
          (ix->Count() == 0 || ix->RowRefs().Last()->Slot < rec->Slot)) {
        const int pos = ix->RowRefs().Add(rec);
        if (ix == FCurrent) currentPos = pos;
      } else {
        ix->SetInOrder(false);
      }
      continue;
    }
    // A maintained index that is out of order gets nothing here, because its rebuild will load the
    // record.
    if (!ix->InOrder() || !ix->Takes(rsInserted)) continue;
    int pos;
    if (ix->Kind() == ikRowOrder) {
      // Only the current row-order index puts a posted insert at the cursor. The clamp keeps the
      // position within 0..Count, so insertPos 7 with Count 5 appends at 5. After that, slot order
      // no longer holds.
      if (posting && inserted && ix == FCurrent) {
        pos = std::clamp(insertPos, 0, ix->Count());
        ix->RowRefs().Insert(pos, rec);
        ix->SetSlotOrdered(false);
      } else {
        // Appending a slot below the last one breaks slot order, for example last slot 12 and new
        // slot 9.
        if (ix->Count() > 0 && ix->RowRefs().Last()->Slot > rec->Slot) ix->SetSlotOrdered(false);
        pos = ix->RowRefs().Add(rec);
      }
    } else {
      pos = ix->UpperBound(rec, true);
      ix->RowRefs().Insert(pos, rec);
    }
    if (ix == FCurrent) currentPos = pos;
  }
  return currentPos;
}

void TzamIndexes::RecordEditing(const TzamRecord* buffer, PzamRecord stored) {
  FPendingEdit.clear();
  const bool enable = FHost.HostEnableIndexes();
  for (const auto& p : FItems) {
    TzamIndex* ix = p.get();
    if (!enable || !ix->Maintained()) {
      if (ix->Kind() != ikRowOrder) ix->SetInOrder(false);
      continue;
    }
    // The row-order index never moves on an edit, because its order does not depend on field
    // values.
    if (!ix->InOrder() || ix->Kind() == ikRowOrder) continue;
    // The record is removed now, while the stored record still holds its old values. An index that
    // does not take modified rows also loses it here and does not get it back in RecordEdited.
    if (ix->Compare(buffer, stored, false) != 0 || !ix->Takes(rsModified)) {
      const int pos = ix->Find(stored);
      if (pos >= 0) ix->RowRefs().Delete(pos);
      FPendingEdit.push_back(ix);
    }
  }
}

int TzamIndexes::RecordEdited(PzamRecord stored, int hint) {
  int currentPos = -1;
  for (TzamIndex* ix : FPendingEdit) {
    // The record re-enters only indexes that take modified rows and its current row status.
    if (!ix->Takes(rsModified) || !ix->Takes(stored->RowStatus)) continue;
    const int pos = ix->UpperBound(stored, true);
    ix->RowRefs().Insert(pos, stored);
    if (ix == FCurrent) currentPos = pos;
  }
  const bool moved = std::find(FPendingEdit.begin(), FPendingEdit.end(), FCurrent) != FPendingEdit.end();
  FPendingEdit.clear();
  // If the current index did not take part, the record kept its place there and is found with the
  // cursor's hint. An out-of-order current index leaves -1.
  if (!moved && FCurrent->InOrder()) currentPos = FCurrent->Find(stored, hint);
  return currentPos;
}

void TzamIndexes::RecordDeleting(PzamRecord stored, bool posting, int hint) {
  const bool enable = FHost.HostEnableIndexes();
  const bool stays = Storage().EnableVersioning();
  for (const auto& p : FItems) {
    TzamIndex* ix = p.get();
    // For a delete this table posted, the in-order current index drops just the row, so the
    // cursor's index stays usable without a rebuild.
    if (!enable || !ix->Maintained()) {
      if (posting && ix == FCurrent && ix->InOrder()) {
        const int pos = ix->Find(stored, hint);
        if (pos >= 0) ix->RowRefs().Delete(pos);
      } else {
        ix->SetInOrder(false);
      }
      continue;
    }
    if (!ix->InOrder()) continue;
    // With versioning on, the deleted record stays in storage, so an index that takes deleted rows
    // keeps it.
    if (stays && ix->Takes(rsDeleted)) continue;
    // The hint is a position in the current index, so it is passed only to that index.
    const int pos = ix->Find(stored, ix == FCurrent ? hint : -1);
    if (pos >= 0) ix->RowRefs().Delete(pos);
  }
}

void TzamIndexes::CheckUnique(const TzamRecord* rec, const TzamRecord* except) {
  if (!FHost.HostEnableIndexes()) return;
  for (const auto& p : FItems) {
    TzamIndex* ix = p.get();
    if (!ix->Maintained() || !(ix->Options() & mtcoUnique)) continue;
    // The index is brought into order before the search, since an out-of-order index may lack
    // rows.
    ix->EnsureInOrder();
    if (ix->FindEqualKey(rec, except)) throw EMemTableDupKey("Duplicate index value. Operation aborted.");
  }
}

}  // namespace zam

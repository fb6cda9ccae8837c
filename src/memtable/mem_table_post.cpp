// Editing: new rows, posts, cancel and delete.

#include <exception>
#include <limits>

#include "memtable/mem_table.h"
#include "memtable/zam_move.h"
#include "platform/scope_restore.h"

namespace zam {

// --- editing ---

void TzamCustomMemTable::DoBeforeInsert() {
  // The insert position is the current row, or 0 when there is no current row (FCursor below 0).
  // PostNew and PostTarget use it later.
  FInsertPos = FCursor < 0 ? 0 : FCursor;
  TDataSet::DoBeforeInsert();
}

void TzamCustomMemTable::InternalInsert(bool append) {
  TzamStorageLock lock(*FStorage);
  FStorage->FreeValues(FBuffer);
  FStorage->ClearRecord(FBuffer);
  // bfEOF marks an append. PostNew reads this flag to tell an append from an insert at FInsertPos.
  BufferBookmarkFlag() = append ? bfEOF : bfInserted;
  FStorage->ClearModifiedFlags();
  FHasCurrent = false;
}

void TzamCustomMemTable::InitNewRecord() {
  for (int i = 0; i < FieldCount(); ++i) {
    TField& f = Fields(i);
    // Default expressions are assigned as text, with ftLargeint fields skipped. OnNewRecord runs
    // afterwards, so it can override them.
    if (f.DataType() != ftLargeint && !f.DefaultExpression().empty()) f.SetAsString(f.DefaultExpression());
  }
  if (OnNewRecord) OnNewRecord(*this);
  if (FAutoIncField && !FBypassAutoInc) {
    // The next value is computed in 64 bits so that it cannot wrap. Example: a last value of
    // 2147483647 gives 2147483648, which exceeds the int32 maximum and throws before the field is
    // written.
    const std::int64_t next = static_cast<std::int64_t>(FStorage->AutoIncLast()) + 1;
    if (next > std::numeric_limits<std::int32_t>::max()) throw EMemTableError("Auto-increment value is out of range.");
    // The read-only bypass lasts only for this assignment and is restored at the end of the scope.
    TScopedValue<bool> bypassReadOnly(FBypassReadOnly, true);
    FAutoIncField->SetAsInteger(static_cast<std::int32_t>(next));
  }
}

void TzamCustomMemTable::InternalEdit() {
  // The edit starts from the stored values. With no current row (FCursor below 0) the buffer is
  // left as it is.
  if (FCursor >= 0) Fetch(FCursor);
  FStorage->ClearModifiedFlags();
}

void TzamCustomMemTable::UpdateAutoIncLast(PzamRecord rec) {
  if (!FAutoIncField) return;
  const int no = FAutoIncField->FieldNo();
  if (no <= 0 || no > FStorage->LayoutFieldCount()) return;
  TzamValueView v;
  // Fields outside the storage layout, null values and values shorter than 4 bytes are ignored.
  // Otherwise the first 4 bytes are read as an int32.
  if (!FStorage->GetFieldView(rec, no, v) || !v.Data || v.Size < 4) return;
  const auto value = LoadAt<std::int32_t>(v.Data);
  // The last value only ever rises. Posting 50 over a last value of 40 sets it to 50; posting 30
  // keeps 40.
  if (value > FStorage->AutoIncLast()) FStorage->SetAutoIncLast(value);
}

PzamRecord TzamCustomMemTable::BufferStoredRecord() {
  const PzamRecord stored = FStorage->StoredRecord(FBuffer->Slot);
  // Both the slot and the unique id must match, so a slot now holding a different record is
  // refused.
  if (!stored || stored->UniqueId != FBuffer->UniqueId) throw EMemTableInvalidRecord("Invalid record ");
  return stored;
}

void TzamCustomMemTable::InternalPost() {
  if (State() == dsInsert) {
    PostNew();
  } else {
    PostEdited();
  }
}

void TzamCustomMemTable::PostNew() {
  TzamStorageLock lock(*FStorage);
  // The uniqueness check runs before anything is stored, so a duplicate throws and leaves storage
  // and indexes unchanged.
  FIndexes->CheckUnique(FBuffer, nullptr);
  UpdateAutoIncLast(FBuffer);
  const bool append = BufferBookmarkFlag() == bfEOF;
  PzamRecord rec = FStorage->NewRecordMovingValues(FBuffer);
  rec->IndexPos = -1;
  rec->TxLevel = FStorage->TxDepth();
  rec->RecFlags = 0;
  // Only EMemTableFatalError is deferred here. Indexes and other clients still receive the record,
  // and the error is rethrown as the last step.
  std::exception_ptr pending;
  try {
    FStorage->AppendStoredRecord(rec);
  } catch (const EMemTableFatalError&) {
    pending = std::current_exception();  // the record is stored all the same
  }
  // A negative position falls through to the lookup below, which sorts the current index if needed
  // and then searches it for the record.
  int pos = FIndexes->RecordAdded(rec, true, !append, FInsertPos);
  FStorage->ForEachOpenClient(this, [rec](TzamStorageClient& c) {
    if (TzamIndexes* indexes = c.ClientIndexes()) indexes->RecordAdded(rec, false, false, -1);
  });
  FStorage->SetDataChanged(true);
  FStorage->ClearModifiedFlags();
  if (pos < 0) {
    TzamIndex& ix = CurrentIndex();
    ix.EnsureInOrder();
    pos = ix.Find(rec);
  }
  FRepositionTarget = pos;
  rec->IndexPos = -1;
  // Without AutoReposition the cursor keeps its place: the row it stood on
  // when the insert began, or the last row after an append.
  const int target = PostTarget(append ? CurrentIndex().Count() - 1 : FInsertPos);
  // The buffer is reused without a fetch only if the cursor lands on the new row itself. It also
  // requires that no recalculation of calculated fields on fetch would be due.
  if (target == pos && pos >= 0 && !(FRecalcOnFetch && FCalcAreaSize > 0 && OnCalcFields)) {
    // The buffer holds the posted values already (its value blocks moved
    // into the stored record, which its reads now follow): only the header
    // and the bookmark entry change, as a fetch would make them.
    FBuffer->IndexPos = pos;
    FBuffer->Slot = rec->Slot;
    FBuffer->UniqueId = rec->UniqueId;
    FBuffer->RowStatus = rec->RowStatus;
    FBuffer->TxLevel = rec->TxLevel;
    FBuffer->RecFlags = 0;
    MarkBufferCurrent(rec->UniqueId);
    FCursor = pos;
    FHasCurrent = true;
  } else {
    // Any other target, including one out of range, goes through FetchOrRefresh.
    FetchOrRefresh(target);
  }
  if (FAttachedAutoRefresh) FStorage->RefreshClientsExcept(this);
  if (pending) std::rethrow_exception(pending);
}

void TzamCustomMemTable::PostEdited() {
  TzamStorageLock lock(*FStorage);
  const PzamRecord stored = BufferStoredRecord();
  // An unmodified buffer posts nothing. The refresh reloads the row and no index is touched.
  if (!FStorage->AnyFieldModified()) {
    InternalRefresh();
    return;
  }
  FIndexes->CheckUnique(FBuffer, stored);
  UpdateAutoIncLast(FBuffer);
  // RecordEditing runs on every index before PostEdit changes the stored values, and RecordEdited
  // runs after. This order lets indexes see both the old and the new keys.
  FIndexes->RecordEditing(FBuffer, stored);
  FStorage->ForEachOpenClient(this, [this, stored](TzamStorageClient& c) {
    if (TzamIndexes* indexes = c.ClientIndexes()) indexes->RecordEditing(FBuffer, stored);
  });
  FStorage->PostEdit(FBuffer, stored, true);
  int pos = FIndexes->RecordEdited(stored, FCursor);
  FStorage->ForEachOpenClient(this, [stored](TzamStorageClient& c) {
    if (TzamIndexes* indexes = c.ClientIndexes()) indexes->RecordEdited(stored, -1);
  });
  FStorage->ClearModifiedFlags();
  if (pos < 0) {
    TzamIndex& ix = CurrentIndex();
    ix.EnsureInOrder();
    pos = ix.Find(stored, FCursor);
  }
  FRepositionTarget = pos;
  // Without AutoReposition the cursor stays at the position it had.
  FetchOrRefresh(PostTarget(FCursor));
  if (FAttachedAutoRefresh) FStorage->RefreshClientsExcept(this);
}

// Example: with AutoReposition on, the cursor follows the posted row to FRepositionTarget. With it
// off, the passed position is kept.
int TzamCustomMemTable::PostTarget(int keptPos) const { return FAutoReposition ? FRepositionTarget : keptPos; }

void TzamCustomMemTable::FetchOrRefresh(int pos) {
  // A position of -1, or one equal to Count(), is out of range and falls back to a full refresh.
  if (pos >= 0 && pos < CurrentIndex().Count()) {
    Fetch(pos);
  } else {
    InternalRefresh();
  }
}

void TzamCustomMemTable::InternalCancel() {
  TzamStorageLock lock(*FStorage);
  FStorage->FreeValues(FBuffer);
  FStorage->ClearModifiedFlags();
  InternalRefresh();
}

void TzamCustomMemTable::InternalDelete() {
  TzamStorageLock lock(*FStorage);
  const PzamRecord stored = BufferStoredRecord();
  // Only this table's indexes receive the cursor position; other clients get -1.
  FIndexes->RecordDeleting(stored, true, FCursor);
  FStorage->ForEachOpenClient(this, [stored](TzamStorageClient& c) {
    if (TzamIndexes* indexes = c.ClientIndexes()) indexes->RecordDeleting(stored, false, -1);
  });
  // The record is released only when DeleteStored returns true.
  if (FStorage->DeleteStored(stored)) FStorage->ReleaseRecord(stored, true, true);
  RecalcViewFilter();
  FStorage->ClearModifiedFlags();
  InternalRefresh();
  if (FAttachedAutoRefresh) FStorage->RefreshClientsExcept(this);
}

}  // namespace zam

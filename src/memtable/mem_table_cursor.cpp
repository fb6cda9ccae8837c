// The table's cursor, row fetch, bookmarks and field value access.

#include <algorithm>
#include <optional>

#include "memtable/mem_table.h"
#include "memtable/zam_move.h"
#include "platform/scope_restore.h"

namespace zam {

// --- cursor ---

void TzamCustomMemTable::CursorBeforeFirst() {
  // The index is put in order before the cursor moves to -1, so the next StepNext starts at
  // position max(-1 + 1, 0) = 0, the first row of the current order.
  CurrentIndex().EnsureInOrder();
  FCursor = -1;
  FHasCurrent = false;
}

// Setting the cursor to Count, one past the last position, makes StepPrior start at Count - 1, the
// last row.
void TzamCustomMemTable::CursorAfterLast() {
  TzamIndex& ix = CurrentIndex();
  ix.EnsureInOrder();
  FCursor = ix.Count();
  FHasCurrent = false;
}

// Searches forward from one past the cursor, with the start clamped at 0. For example, a cursor of
// 4 in a 5-row index gives p = 5, so it returns false. On false, FCursor and the buffer keep their
// earlier values, because only Fetch moves them.
bool TzamCustomMemTable::StepNext() {
  TzamIndex& ix = CurrentIndex();
  ix.EnsureInOrder();
  const int n = ix.Count();
  int p = std::max(FCursor + 1, 0);
  if (FViewFiltered) {
    while (p < n && !IsRecordVisible(ix.Get(p), false)) ++p;
  }
  if (p >= n) return false;
  Fetch(p);
  return true;
}

bool TzamCustomMemTable::StepPrior() {
  TzamIndex& ix = CurrentIndex();
  ix.EnsureInOrder();
  // Clamping to Count covers a cursor left beyond the end after rows went away. For example, a
  // cursor of 10 over 3 rows starts at position 2.
  int p = std::min(FCursor, ix.Count()) - 1;
  if (FViewFiltered) {
    while (p >= 0 && !IsRecordVisible(ix.Get(p), false)) --p;
  }
  if (p < 0) return false;
  Fetch(p);
  return true;
}

bool TzamCustomMemTable::InternalFirst() {
  CursorBeforeFirst();
  return StepNext();
}

bool TzamCustomMemTable::InternalLast() {
  CursorAfterLast();
  return StepPrior();
}

bool TzamCustomMemTable::InternalNext() { return StepNext(); }

bool TzamCustomMemTable::InternalPrior() { return StepPrior(); }

bool TzamCustomMemTable::HasCurrentRecord() { return FHasCurrent; }

// The lock covers the whole read. A position outside the index throws instead of clamping.
void TzamCustomMemTable::Fetch(int pos) {
  TzamStorageLock lock(*FStorage);
  TzamIndex& ix = CurrentIndex();
  if (pos < 0 || pos >= ix.Count()) throw EMemTableInvalidRecord("Invalid record ");
  const PzamRecord rec = ix.Get(pos);
  // The buffer's earlier values are released before the stored record is copied over them.
  FStorage->FreeValues(FBuffer);
  FStorage->CopyRecord(rec, FBuffer, false);
  FBuffer->RecFlags = 0;
  // IndexPos is what RecNo later reports, plus one.
  FBuffer->IndexPos = pos;
  MarkBufferCurrent(rec->UniqueId);
  FCursor = pos;
  FHasCurrent = true;
  // Calculated fields are refilled on fetch only when this is switched on, a calc area exists and
  // a handler is set.
  if (FRecalcOnFetch && FCalcAreaSize > 0 && OnCalcFields) RefreshCalcFields(FBuffer);
}

// Pulls the cursor back onto the last row when rows were removed. For example, a cursor of 7 over
// 5 rows refetches position 4. An empty index gives -1, which leaves no current row.
void TzamCustomMemTable::InternalRefresh() {
  TzamIndex& ix = CurrentIndex();
  ix.EnsureInOrder();
  if (FCursor >= ix.Count()) FCursor = ix.Count() - 1;
  if (FCursor >= 0) {
    Fetch(FCursor);
  } else {
    FHasCurrent = false;
  }
}

void TzamCustomMemTable::ClientRefresh() {
  if (!Active() || State() != dsBrowse) return;
  InternalRefresh();
  // The same value, no current row, is passed as both cursor flags.
  SetCursorFlags(!FHasCurrent, !FHasCurrent);
}

// Unfiltered, this is the index size. Filtered, each row is tested for visibility, so the cost
// grows with the row count.
int TzamCustomMemTable::RecordCount() {
  CheckOpen();
  TzamStorageLock lock(*FStorage);
  TzamIndex& ix = CurrentIndex();
  ix.EnsureInOrder();
  if (!FViewFiltered) return ix.Count();
  int count = 0;
  for (PzamRecord rec : ix.RowRefs()) {
    if (IsRecordVisible(rec, false)) ++count;
  }
  return count;
}

// Returns the row's index position plus one, or -1 when the table is closed, no row is current, or
// a row is being inserted.
int TzamCustomMemTable::RecNo() {
  if (!Active() || !FHasCurrent || State() == dsInsert) return -1;
  return FBuffer->IndexPos + 1;
}

// Out-of-range numbers and the current number are ignored before any scroll event fires. Filtered,
// recNo counts visible rows only: recNo 2 picks the second visible position.
void TzamCustomMemTable::SetRecNo(int recNo) {
  if (!Active()) return;
  TzamIndex& ix = CurrentIndex();
  ix.EnsureInOrder();
  if (recNo == RecNo() || recNo < 1 || recNo > ix.Count()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  int pos = recNo - 1;
  if (FViewFiltered) {
    int seen = 0;
    pos = -1;
    for (int p = 0; p < ix.Count(); ++p) {
      if (IsRecordVisible(ix.Get(p), false) && ++seen == recNo) {
        pos = p;
        break;
      }
    }
    if (pos < 0) return;
  }
  Fetch(pos);
  SetCursorFlags(false, false);
  ClearFieldModified();
  DoAfterScroll();
}

void TzamCustomMemTable::RecalcViewFilter() {
  // Rows kept with status deleted make the view filtered; filters, ranges
  // and master-detail links do not exist in this build.
  FViewFiltered = FStorage->DeletedRows() > 0;
}

// With force set, the FViewFiltered shortcut is skipped, but a null record is still invisible.
bool TzamCustomMemTable::IsRecordVisible(PzamRecord rec, bool force) {
  if (!force && !FViewFiltered) return true;
  if (!rec) return false;
  // No row-status filter, range, master link or filter exists in this
  // build: every record passes.
  return true;
}

// For the length of the handler, the state is dsFilter and FFilterRecord is rec, so field reads go
// through ReadRecord's dsFilter branch to rec. Both are restored when the scope ends. With no
// handler, the row is accepted.
bool TzamCustomMemTable::RaiseFilterRecord(PzamRecord rec) {
  bool accept = true;
  if (!OnFilterRecord) return accept;
  TTempState filterState(*this, dsFilter);
  TScopedValue<PzamRecord> filterRecord(FFilterRecord, rec);
  OnFilterRecord(*this, accept);
  return accept;
}

// --- bookmarks ---

TBookmark TzamCustomMemTable::GetBookmark() {
  // The bookmark is 8 bytes: the row's unique id at offset 0 and the storage stamp at offset 4. It
  // is empty when no stored row is current.
  if (!Active() || !FHasCurrent || State() == dsInsert) return TBookmark();
  TBookmark bm(8, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bm.data());
  StoreAt<std::uint32_t>(p, FBuffer->UniqueId);
  StoreAt<std::uint32_t>(p + 4, FStorage->StorageStamp());
  return bm;
}

bool TzamCustomMemTable::BookmarkValid(const TBookmark& bookmark) {
  // A bookmark of the wrong size, or one whose stamp differs from the storage's current stamp, is
  // refused before any lookup. Rows with status deleted are also refused.
  if (!Active() || bookmark.size() != 8) return false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bookmark.data());
  if (LoadAt<std::uint32_t>(p + 4) != FStorage->StorageStamp()) return false;
  TzamStorageLock lock(*FStorage);
  const PzamRecord rec = FStorage->FindByUniqueId(LoadAt<std::uint32_t>(p));
  return rec != nullptr && rec->RowStatus != rsDeleted;
}

void TzamCustomMemTable::InternalGotoBookmark(const TBookmark& bookmark) {
  // An empty bookmark raises a fixed message. Any other failure names the id read as a signed
  // 32-bit value.
  if (bookmark.empty()) throw EMemTableError("Bookmark -200 not found.");
  const auto* p = reinterpret_cast<const std::uint8_t*>(bookmark.data());
  // Bytes are read only when at least 4 exist. Otherwise the message names id 0.
  const std::uint32_t uniqueId = bookmark.size() >= 4 ? LoadAt<std::uint32_t>(p) : 0;
  const std::string notFound = "Bookmark " + std::to_string(static_cast<std::int32_t>(uniqueId)) + " not found.";
  if (!BookmarkValid(bookmark)) throw EMemTableError(notFound);
  TzamStorageLock lock(*FStorage);
  const PzamRecord rec = FStorage->FindByUniqueId(uniqueId);
  TzamIndex& ix = CurrentIndex();
  ix.EnsureInOrder();
  const int pos = ix.Find(rec, FCursor);
  if (pos < 0) throw EMemTableError(notFound);
  Fetch(pos);
}

// --- field values ---

PzamRecord TzamCustomMemTable::ReadRecord() {
  // A record override takes precedence over every state. In browse state the buffer is returned
  // only when a row is current, so reads of an empty view give no value.
  if (FRecordOverride) return FRecordOverride;
  switch (State()) {
    case dsBrowse:
      return FHasCurrent ? FBuffer : nullptr;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCurValue:
    case dsBlockRead:
    case dsCalcFields:
      return FBuffer;
    case dsFilter:
      return FFilterRecord;
    case dsOldValue: {
      // Old values come from the stored row's oldest version. When the buffer has no slot, or the
      // slot now holds a different row, the buffer itself is used.
      if (!FBuffer || FBuffer->Slot < 0) return FBuffer;
      const PzamRecord stored = FStorage->StoredRecord(FBuffer->Slot);
      if (!stored || stored->UniqueId != FBuffer->UniqueId) return FBuffer;
      return const_cast<PzamRecord>(TzamCommon::OldestVersion(stored));
    }
    default:
      return nullptr;
  }
}

// Only states that change values yield a record. Browse gives null, so SetFieldBytes then writes
// nothing.
PzamRecord TzamCustomMemTable::WriteRecord() {
  if (FRecordOverride) return FRecordOverride;
  switch (State()) {
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCalcFields:
    case dsInternalCalc:
      return FBuffer;
    case dsFilter:
      return FFilterRecord;
    default:
      return nullptr;
  }
}

// A calculated field's slot is one marker byte followed by its value. The field's offset is
// checked against FCalcAreaSize before any byte is read. Data fields are read from storage under
// the lock, with FieldNo from 1 up to the layout's field count.
bool TzamCustomMemTable::GetFieldView(const TField& field, TzamValueView& view) {
  if (!FIsOpen) return false;
  const PzamRecord rec = ReadRecord();
  if (!rec) return false;
  if (CalcField(field)) {
    if (field.Offset() < 0 || field.Offset() >= FCalcAreaSize) return false;
    const std::uint8_t* p = rec->DataArea() + FStorage->CalcStart() + field.Offset();
    if (p[0] == kSlotNull) return false;
    // A negative DataSize is clamped to a zero-length view.
    view = TzamValueView{p + 1, static_cast<std::uint32_t>(std::max<std::int64_t>(0, field.DataSize()))};
    return true;
  }
  const int no = field.FieldNo();
  if (no <= 0 || no > FStorage->LayoutFieldCount()) return false;
  TzamStorageLock lock(*FStorage);
  return FStorage->GetFieldView(rec, no, view);
}

bool TzamCustomMemTable::GetFieldData(const TField& field, std::string& native) {
  if (!FIsOpen) return false;
  const PzamRecord rec = CurrentReadRecord();
  if (!rec) return false;
  // Calculated values are decoded from the raw slot into the native form.
  if (CalcField(field)) {
    TzamValueView view;
    if (!GetFieldView(field, view)) return false;
    TzamCommon::DecodeValue(field.DataType(), field.Size(), view, native);
    return true;
  }
  const int no = field.FieldNo();
  if (no <= 0 || no > FStorage->LayoutFieldCount()) return false;
  TzamStorageLock lock(*FStorage);
  return FStorage->ReadNative(rec, no, native);
}

bool TzamCustomMemTable::GetFieldDataInto(const TField& field, std::string& native) {
  // GetFieldData sets the whole value whenever there is one (a fixed text
  // over the string's earlier bytes in place); only a null is left to clear.
  if (GetFieldData(field, native)) return true;
  native.clear();
  return false;
}

// The storage lock is taken only at the first stored-field read and held until the function
// returns. Fields of another dataset, and calculated fields, use their own GetData, and their view
// points into read.native.
void TzamCustomMemTable::ReadFields(std::span<TzamFieldRead> reads) {
  // TField::GetData of each field, with GetFieldData's steps that do not
  // depend on the field taken once for all of them.
  PzamRecord rec = nullptr;
  if (Active() && FIsOpen) rec = CurrentReadRecord();
  std::optional<TzamStorageLock> lock;
  for (TzamFieldRead& read : reads) {
    TField& field = *read.field;
    // Cleared first, so a field with no value leaves an empty view.
    read.value = TzamValueView{};
    if (field.DataSet() != this || CalcField(field)) {
      read.present = field.GetData(read.native);
      if (read.present) {
        read.value = TzamValueView{reinterpret_cast<const std::uint8_t*>(read.native.data()),
                                   static_cast<std::uint32_t>(read.native.size())};
      }
      continue;
    }
    const int no = field.FieldNo();
    read.present = false;
    if (!rec || no <= 0 || no > FStorage->LayoutFieldCount()) continue;
    if (!lock) lock.emplace(*FStorage);
    read.present = FStorage->ReadNativeView(rec, no, read.value);
  }
}

bool TzamCustomMemTable::GetFieldBytes(const TField& field, void* dest, std::size_t size) {
  if (!FIsOpen) return false;
  const PzamRecord rec = CurrentReadRecord();
  if (!rec) return false;
  // Calculated fields take the base class path, which is not under this storage lock.
  if (CalcField(field)) return TDataSet::GetFieldBytes(field, dest, size);
  const int no = field.FieldNo();
  if (no <= 0 || no > FStorage->LayoutFieldCount()) return false;
  TzamStorageLock lock(*FStorage);
  return FStorage->ReadNativeBytes(rec, no, dest, size);
}

// Only the exceptions matter here; the record is discarded.
void TzamCustomMemTable::CheckFieldWritable(TField& field) { static_cast<void>(WritableRecord(field)); }

// Editing states write into FBuffer, dsFilter writes into FFilterRecord, and dsSetKey yields null,
// so nothing is stored. Every other state throws. The read-only check is skipped while
// FBypassReadOnly is set and in the set-key and calc-fields states.
PzamRecord TzamCustomMemTable::WritableRecord(TField& field) {
  const TDataSetState state = State();
  PzamRecord rec = FBuffer;
  switch (state) {
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCalcFields:
    case dsInternalCalc:
      break;
    case dsFilter:
      rec = FFilterRecord;
      break;
    case dsSetKey:
      rec = nullptr;
      break;
    default:
      throw EDatabaseError("Dataset is not in edit mode.");
  }
  if ((FReadOnly || field.ReadOnly()) && !FBypassReadOnly && state != dsSetKey && state != dsCalcFields) {
    throw EDatabaseError("Field " + field.DisplayName() + " is read only");
  }
  // WriteRecord's choice, made from the same switch.
  return FRecordOverride ? FRecordOverride : rec;
}

void TzamCustomMemTable::StoreFieldBytes(TField& field, const void* data, std::size_t size) {
  // CheckFieldWritable, then SetFieldBytes, in one step. The common case
  // (a value into a fixed slot of the buffer being edited, no record
  // override, a writable data field) runs in line; every other case takes
  // the general steps.
  const TDataSetState state = State();
  const int no = field.FieldNo();
  if ((state == dsInsert || state == dsEdit) && !FRecordOverride && data && FIsOpen && !FReadOnly &&
      !field.ReadOnly() && !CalcField(field) && no > 0) {
    const PzamRecord rec = FBuffer;  // allocated whenever the table is open
    TzamStorageLock lock(*FStorage);
    // When the inline write refuses the value, control falls through to the general path, which
    // checks writability again.
    if (no <= FStorage->LayoutFieldCount() && FStorage->WriteFixedInline(rec, no, data, size)) {
      FStorage->SetFieldModified(no, true);
      return;
    }
  }
  const PzamRecord rec = WritableRecord(field);
  if (FIsOpen && rec) StoreValue(rec, field, data, size);
}

// A null native becomes null data of size 0, which StoreValue stores as a null.
void TzamCustomMemTable::SetFieldData(TField& field, const std::string* native) {
  TzamCustomMemTable::SetFieldBytes(field, native ? native->data() : nullptr, native ? native->size() : 0);
}

// No read-only check is made here. When WriteRecord gives null, as in browse state, the value is
// dropped.
void TzamCustomMemTable::SetFieldBytes(TField& field, const void* data, std::size_t size) {
  if (!FIsOpen) return;
  const PzamRecord rec = WriteRecord();
  if (rec) StoreValue(rec, field, data, size);
}

// For a calculated field, the value is encoded after the marker byte before the marker is set. A
// null zeroes the marker and the value bytes together. Only data fields are flagged as modified.
void TzamCustomMemTable::StoreValue(PzamRecord rec, TField& field, const void* data, std::size_t size) {
  TzamStorageLock lock(*FStorage);
  if (CalcField(field)) {
    if (field.Offset() < 0 || field.Offset() >= FCalcAreaSize) return;
    std::uint8_t* p = rec->DataArea() + FStorage->CalcStart() + field.Offset();
    const auto dataBytes = static_cast<std::uint32_t>(std::max<std::int64_t>(0, field.DataSize()));
    if (data) {
      TzamCommon::EncodeValue(field.DataType(), field.Size(), dataBytes, data, size, p + 1);
      p[0] = kSlotHasValue;
    } else {
      ZeroBlock(p, std::size_t{1} + dataBytes);
    }
    return;
  }
  const int no = field.FieldNo();
  if (no <= 0 || no > FStorage->LayoutFieldCount()) return;
  if (data) {
    FStorage->WriteNative(rec, no, data, size);
  } else {
    FStorage->WriteNull(rec, no);
  }
  FStorage->SetFieldModified(no, true);
}

// The whole calc area is zeroed first, so each calculated field starts null. The override points
// field reads and writes at rec while CalculateFields runs, and is restored afterwards.
void TzamCustomMemTable::RefreshCalcFields(PzamRecord rec) {
  if (!rec || FCalcAreaSize <= 0) return;
  ZeroBlock(rec->DataArea() + FStorage->CalcStart(), static_cast<std::size_t>(FCalcAreaSize));
  if (!OnCalcFields) return;
  TScopedValue<PzamRecord> recordOverride(FRecordOverride, rec);
  CalculateFields();
}

}  // namespace zam

/*
 * Runs the in-memory table's lifecycle on top of a record storage (TzamCommon) that the table
 * registers with as a client, and an index set (TzamIndexes) that the table hosts. Structure steps
 * turn field objects into definitions, give fields layout numbers and place calculated fields in a
 * calc area. Open lays out records, allocates the record buffer and builds indexes. DoAfterOpen
 * then applies the stored index name and persistent load. Closing and emptying go through the
 * storage's client list, so every table sharing the storage drops its references before rows go.
 * Lock and Unlock keep a depth count over the storage lock.
 */
#include "memtable/mem_table.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "dataset/bcd_fields.h"
#include "memtable/stream_format.h"
#include "memtable/zam_move.h"

namespace zam {
namespace {

// Upper bound in bytes for all calculated and lookup values of one record; AssignCalcOffsets
// throws once the running size passes it.
constexpr std::int64_t kMaxCalcArea = 16 * 1024 * 1024;

}  // namespace

TzamCustomMemTable::TzamCustomMemTable() {
  FStorage = std::make_unique<TzamCommon>(this);
  // The storage must exist before the table registers; the returned number selects this table's
  // bookmark entry in each record buffer.
  FTableNo = FStorage->RegisterClient(this);
  FIndexes = std::make_unique<TzamIndexes>(static_cast<TzamIndexHost&>(*this));
}

TzamCustomMemTable::~TzamCustomMemTable() {
  try {
    Close();
  } catch (...) {
    // A failing persistent save or close must not escape a destructor.
  }
  // The buffer is handed back to the storage here, while FStorage is still alive; it is reset only
  // at the end.
  ReleaseBuffer();
  for (TzamCustomStreamFormat* f : {FDefaultFormat, FCommaTextFormat, FPersistentFormat, FFormFormat, FAllDataFormat}) {
    if (f) f->RemoveReference(this);
  }
  FStorage->UnregisterClient(this);
  // Indexes go before the storage they can reach through HostStorage.
  FIndexes.reset();
  FStorage.reset();
}

// --- properties ---

void TzamCustomMemTable::SetFiltered(bool on) {
  FFiltered = on;
  if (FIsOpen) RecalcViewFilter();
}

void TzamCustomMemTable::SetIndexName(const AnsiString& name) {
  TzamIndex* index = nullptr;
  // A closed table stores the name unchecked; DoAfterOpen later applies it only if such an index
  // exists. Internal indexes are never selectable by name.
  if (Active() && !name.empty()) {
    index = FIndexes->Find(name);
    if (!index || index->Internal()) throw EDatabaseError("Index '" + name + "' not found");
  }
  FIndexName = name;
  if (!Active()) return;
  CheckBrowseMode();
  FIndexes->SetCurrent(index);
  First();
}

void TzamCustomMemTable::SetStandalone(bool on) {
  if (on == FStorage->Standalone()) return;
  if (Active() || FLockDepth > 0) throw EMemTableError("Table must be closed for this operation.");
  FStorage->SetStandalone(on);
}

void TzamCustomMemTable::SetFormatRef(TzamCustomStreamFormat*& ref, TzamCustomStreamFormat* format) {
  if (ref == format) return;
  TzamCustomStreamFormat* old = ref;
  ref = format;
  // The old format keeps this table's reference while any of the five slots, the reassigned one
  // included, still points to it.
  if (format) format->AddReference(this);
  if (old && old != FDefaultFormat && old != FCommaTextFormat && old != FPersistentFormat && old != FFormFormat &&
      old != FAllDataFormat) {
    old->RemoveReference(this);
  }
}

void TzamCustomMemTable::FormatDestroyed(TzamCustomStreamFormat* format) noexcept {
  for (TzamCustomStreamFormat** ref :
       {&FDefaultFormat, &FCommaTextFormat, &FPersistentFormat, &FFormFormat, &FAllDataFormat}) {
    // No RemoveReference here, since the format itself is going away.
    if (*ref == format) *ref = nullptr;
  }
}

void TzamCustomMemTable::CheckOpen() const {
  if (!Active()) {
    const std::string message = "Cannot perform this operation on a closed dataset";
    throw EDatabaseError(Name().empty() ? message : Name() + ": " + message);
  }
}

// --- structure ---

void TzamCustomMemTable::InternalInitFieldDefs() {
  // Without field objects the existing definitions stay as they are.
  if (FieldCount() > 0) {
    RebuildFieldDefsFromFields();
    ResetAutoIncrement();
  }
}

void TzamCustomMemTable::RebuildFieldDefsFromFields() {
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  for (int i = 0; i < FieldCount(); ++i) {
    TField& f = Fields(i);
    // Calculated and lookup fields get no definition; they live in the calc area that
    // AssignCalcOffsets lays out.
    if (f.FieldKind() != fkData && f.FieldKind() != fkInternalCalc) continue;
    TFieldDef& def = defs.Add(f.FieldName(), f.DataType(), f.Size(), f.Required());
    if (f.FieldKind() == fkInternalCalc) def.SetInternalCalcField(true);
    if (f.ReadOnly()) {
      TFieldAttributes a = def.Attributes();
      a.Include(faReadonly);
      def.SetAttributes(a);
    }
    if (auto* bcd = dynamic_cast<TBCDField*>(&f)) def.SetPrecision(bcd->Precision());
    if (auto* fmt = dynamic_cast<TFMTBCDField*>(&f)) def.SetPrecision(fmt->Precision());
  }
}

namespace {

// Field numbers a definition takes in the record layout: itself, then its
// child definitions (once for an ADT, Size times for an array).
std::int64_t LayoutSpan(const TFieldDef& def) {
  std::int64_t span = 1;
  if (def.HasChildDefs()) {
    const TFieldDefs& children = const_cast<TFieldDef&>(def).ChildDefs();
    std::int64_t inner = 0;
    for (int i = 0; i < children.Count(); ++i) inner += LayoutSpan(children[i]);
    // Children of any other type add nothing. Example: an ADT with two scalar children spans
    // 1+2=3; an array of Size 3 whose one child is that ADT spans 1+3*3=10.
    const std::int64_t repeat = def.DataType() == ftArray ? std::max(def.Size(), 0) : (def.DataType() == ftADT ? 1 : 0);
    // Each step is capped at 1<<20 so deep or huge arrays cannot overflow.
    span += std::min<std::int64_t>(inner * repeat, 1 << 20);
  }
  return std::min<std::int64_t>(span, 1 << 20);
}

}  // namespace

void TzamCustomMemTable::BindFields(bool binding) {
  TDataSet::BindFields(binding);
  if (!binding) return;
  const TFieldDefs& defs = FieldDefs();
  std::vector<int> numbers(static_cast<std::size_t>(defs.Count()));
  std::int64_t next = 1;
  for (int i = 0; i < defs.Count(); ++i) {
    // Example: defs A (scalar), B (ADT of two), C give numbers 1, 2 and 5. A field bound to
    // definition 3 (C) becomes field number 5.
    numbers[static_cast<std::size_t>(i)] = static_cast<int>(std::min<std::int64_t>(next, 1 << 20));
    next += LayoutSpan(defs[i]);
  }
  for (int i = 0; i < FieldCount(); ++i) {
    TField& f = Fields(i);
    const int no = f.FieldNo();
    // Field numbers outside 1..Count, such as 0 for non-data fields, are left unchanged.
    if (no > 0 && no <= defs.Count()) f.SetFieldNo(numbers[static_cast<std::size_t>(no - 1)]);
  }
}

void TzamCustomMemTable::AssignCalcOffsets() {
  std::int64_t size = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    TField& f = Fields(i);
    if (!CalcField(f)) continue;
    // Each calc field takes one byte plus its DataSize. Example: sizes 4 and 8 give offsets 0 and
    // 5 and an area of 14.
    f.SetOffset(static_cast<int>(size));
    size += 1 + std::max<std::int64_t>(0, f.DataSize());
    if (size > kMaxCalcArea) throw EMemTableError("Record size too large.");
  }
  FCalcAreaSize = static_cast<int>(size);
}

void TzamCustomMemTable::ResetAutoIncrement() {
  FAutoIncField = nullptr;
  // Computed in 64 bits so that a minimum of INT32_MIN does not overflow; it is then clamped back
  // into range. A minimum of 1 leaves the last value at 0.
  const std::int64_t last = static_cast<std::int64_t>(FStorage->AutoIncMinValue()) - 1;
  FStorage->SetAutoIncLast(
      static_cast<std::int32_t>(std::max<std::int64_t>(last, std::numeric_limits<std::int32_t>::min())));
  for (int i = 0; i < FieldCount(); ++i) {
    if (Fields(i).DataType() == ftAutoInc) {
      // Only the first ftAutoInc field is tracked.
      FAutoIncField = &Fields(i);
      break;
    }
  }
}

void TzamCustomMemTable::DiscardFields() {
  // Passing nullptr closes every open client, this table included.
  if (FStorage->AnyClientOpen()) FStorage->CloseClientsExcept(nullptr);
  FAutoIncField = nullptr;
  DestroyFields();
}

// --- open and close ---

void TzamCustomMemTable::InternalOpen() {
  TzamStorageLock lock(*FStorage);
  ResetAutoIncrement();
  AssignCalcOffsets();
  FStorage->LayoutRecords(FieldDefs().Count());
  ReleaseBuffer();
  FBuffer = FStorage->AllocateBuffer();
  FIsOpen = true;
  FCursor = -1;
  FRepositionTarget = -1;
  FHasCurrent = false;
  FRecordOverride = nullptr;
  // If index building fails, the table is returned to closed and its buffer freed before the
  // exception goes on.
  try {
    FIndexes->BuildIndexes();
    FIndexes->SetCurrent(nullptr);
  } catch (...) {
    FIsOpen = false;
    FIndexes->DropIndexes();
    ReleaseBuffer();
    throw;
  }
  RecalcViewFilter();
}

void TzamCustomMemTable::DoAfterOpen() {
  FSaved = false;
  FIndexes->InvalidateAll();
  FIndexes->SyncIndexes();
  if (!FIndexName.empty()) {
    // Unknown names are ignored here, unlike in SetIndexName; the cursor is reset to the first row
    // of the new order.
    if (TzamIndex* ix = FIndexes->Find(FIndexName); ix && ix != &FIndexes->Current()) {
      FIndexes->SetCurrent(ix);
      ix->EnsureInOrder();
      const bool hasRow = InternalFirst();
      SetCursorFlags(true, !hasRow);
    }
  }
  PersistentLoad();
  RecalcViewFilter();
  TDataSet::DoAfterOpen();
}

void TzamCustomMemTable::DoBeforeClose() {
  // Saves only once per open (FSaved), and only with a file name and a format set.
  if (FPersistent && !FSaved && !FPersistentFile.empty() && FPersistentFormat && Active()) PersistentSave();
  TDataSet::DoBeforeClose();
}

void TzamCustomMemTable::InternalClose() {
  {
    TzamStorageLock lock(*FStorage);
    // Only the storage's owner empties the rows and closes the other clients; any other table just
    // drops its own cursor state.
    if (FStorage->Owner() == this) {
      ClearRows();
      FStorage->CloseClientsExcept(this);
    }
  }
  FCursor = -1;
  FIndexes->DropIndexes();
  FIndexes->SetCurrent(nullptr);
  FIsOpen = false;
  FHasCurrent = false;
  FRecordOverride = nullptr;
  ReleaseBuffer();
}

void TzamCustomMemTable::ReleaseBuffer() noexcept {
  if (!FBuffer) return;
  FStorage->ReleaseRecord(FBuffer, true, false);
  FBuffer = nullptr;
  FHasCurrent = false;
}

void TzamCustomMemTable::ClearBuffers() {
  if (!FBuffer) return;
  FStorage->FreeValues(FBuffer);
  FStorage->ClearRecord(FBuffer);
  FHasCurrent = false;
}

// --- emptying and progress ---

void TzamCustomMemTable::ClearRows() {
  ReportProgress(0, mtpcEmpty);
  DisableControls();
  try {
    TzamStorageLock lock(*FStorage);
    // Every client must drop its index references before ClearStorage frees the records they point
    // to.
    FStorage->ForEachOpenClient(nullptr, [this](TzamStorageClient& c) {
      if (&c == this) {
        CheckBrowseMode();
        ClearBuffers();
        FIndexes->ClearAllRefs();
        FCursor = -1;
        FRepositionTarget = -1;
        SetCursorFlags(true, true);
      } else if (TzamIndexes* indexes = c.ClientIndexes()) {
        indexes->ClearAllRefs();
      }
    });
    FStorage->ClearStorage();
    FStorage->RefreshClientsExcept(this);
  } catch (...) {
    // Controls are re-enabled and the 100% progress is reported on failure too, balancing the
    // calls made at the start.
    EnableControls();
    ReportProgress(100, mtpcEmpty);
    throw;
  }
  EnableControls();
  ReportProgress(100, mtpcEmpty);
}

void TzamCustomMemTable::ReportProgress(int percent, TzamProgressCode code) {
  if (OnProgress && FProgressFlags.Contains(code)) OnProgress(*this, percent, code);
}

void TzamCustomMemTable::Lock() {
  FStorage->Lock();
  ++FLockDepth;
  FStorage->SetThreadProtected(true);
}

void TzamCustomMemTable::Unlock() {
  // A call without a matching Lock is ignored. Thread protection stays on until the outermost
  // Unlock.
  if (FLockDepth <= 0) return;
  if (--FLockDepth == 0) FStorage->SetThreadProtected(false);
  FStorage->Unlock();
}

void TzamCustomMemTable::ClientSetupField(int, const TFieldDef& def, std::uint8_t& flags) {
  if (!OnSetupField) return;
  // The field number is not used; the field object is found by the definition's name, and
  // definitions without one raise no event.
  if (TField* f = FindField(def.Name())) OnSetupField(*this, *f, flags);
}

}  // namespace zam

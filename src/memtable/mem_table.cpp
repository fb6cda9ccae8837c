#include "memtable/mem_table.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "dataset/bcd_fields.h"
#include "memtable/stream_format.h"
#include "memtable/zam_move.h"
#include "platform/ansi.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"

namespace zam {
namespace {

constexpr std::int64_t kMaxCalcArea = 16 * 1024 * 1024;

std::filesystem::path FsPath(const AnsiString& ansiName) { return std::filesystem::path(AnsiToUtf8(ansiName)); }

bool FileExists(const AnsiString& ansiName) {
  std::error_code ec;
  return std::filesystem::is_regular_file(FsPath(ansiName), ec);
}

// The name with its extension (from the last "." after the last path
// separator) replaced by ext.
AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext) {
  const std::size_t at = AnsiLastDelimiter(name, ".\\/:");
  if (at != std::string::npos && name[at] == '.') return name.substr(0, at) + ext;
  return name + ext;
}

}  // namespace

TzamCustomMemTable::TzamCustomMemTable() {
  FStorage = std::make_unique<TzamCommon>(this);
  FTableNo = FStorage->RegisterClient(this);
  FIndexes = std::make_unique<TzamIndexes>(static_cast<TzamIndexHost&>(*this));
}

TzamCustomMemTable::~TzamCustomMemTable() {
  try {
    Close();
  } catch (...) {
    // A failing persistent save or close must not escape a destructor.
  }
  ReleaseBuffer();
  for (TzamCustomStreamFormat* f : {FDefaultFormat, FCommaTextFormat, FPersistentFormat, FFormFormat, FAllDataFormat}) {
    if (f) f->RemoveReference(this);
  }
  FStorage->UnregisterClient(this);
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
  if (format) format->AddReference(this);
  if (old && old != FDefaultFormat && old != FCommaTextFormat && old != FPersistentFormat && old != FFormFormat &&
      old != FAllDataFormat) {
    old->RemoveReference(this);
  }
}

void TzamCustomMemTable::FormatDestroyed(TzamCustomStreamFormat* format) noexcept {
  for (TzamCustomStreamFormat** ref :
       {&FDefaultFormat, &FCommaTextFormat, &FPersistentFormat, &FFormFormat, &FAllDataFormat}) {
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
    const std::int64_t repeat = def.DataType() == ftArray ? std::max(def.Size(), 0) : (def.DataType() == ftADT ? 1 : 0);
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
    numbers[static_cast<std::size_t>(i)] = static_cast<int>(std::min<std::int64_t>(next, 1 << 20));
    next += LayoutSpan(defs[i]);
  }
  for (int i = 0; i < FieldCount(); ++i) {
    TField& f = Fields(i);
    const int no = f.FieldNo();
    if (no > 0 && no <= defs.Count()) f.SetFieldNo(numbers[static_cast<std::size_t>(no - 1)]);
  }
}

void TzamCustomMemTable::AssignCalcOffsets() {
  std::int64_t size = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    TField& f = Fields(i);
    if (!CalcField(f)) continue;
    f.SetOffset(static_cast<int>(size));
    size += 1 + std::max<std::int64_t>(0, f.DataSize());
    if (size > kMaxCalcArea) throw EMemTableError("Record size too large.");
  }
  FCalcAreaSize = static_cast<int>(size);
}

void TzamCustomMemTable::ResetAutoIncrement() {
  FAutoIncField = nullptr;
  const std::int64_t last = static_cast<std::int64_t>(FStorage->AutoIncMinValue()) - 1;
  FStorage->SetAutoIncLast(
      static_cast<std::int32_t>(std::max<std::int64_t>(last, std::numeric_limits<std::int32_t>::min())));
  for (int i = 0; i < FieldCount(); ++i) {
    if (Fields(i).DataType() == ftAutoInc) {
      FAutoIncField = &Fields(i);
      break;
    }
  }
}

void TzamCustomMemTable::DiscardFields() {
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
  if (FPersistent && !FSaved && !FPersistentFile.empty() && FPersistentFormat && Active()) PersistentSave();
  TDataSet::DoBeforeClose();
}

void TzamCustomMemTable::InternalClose() {
  {
    TzamStorageLock lock(*FStorage);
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

// --- cursor ---

void TzamCustomMemTable::CursorBeforeFirst() {
  CurrentIndex().EnsureInOrder();
  FCursor = -1;
  FHasCurrent = false;
}

void TzamCustomMemTable::CursorAfterLast() {
  TzamIndex& ix = CurrentIndex();
  ix.EnsureInOrder();
  FCursor = ix.Count();
  FHasCurrent = false;
}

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

void TzamCustomMemTable::Fetch(int pos) {
  TzamStorageLock lock(*FStorage);
  TzamIndex& ix = CurrentIndex();
  if (pos < 0 || pos >= ix.Count()) throw EMemTableInvalidRecord("Invalid record ");
  const PzamRecord rec = ix.Get(pos);
  FStorage->FreeValues(FBuffer);
  FStorage->CopyRecord(rec, FBuffer, false);
  FBuffer->RecFlags = 0;
  FBuffer->IndexPos = pos;
  std::uint8_t* bm = FBuffer->DataArea() + FStorage->BookmarkStart() + 8 * FTableNo;
  StoreAt<std::uint32_t>(bm, rec->UniqueId);
  bm[4] = bfCurrent;
  FCursor = pos;
  FHasCurrent = true;
  if (FRecalcOnFetch && FCalcAreaSize > 0 && OnCalcFields) RefreshCalcFields(FBuffer);
}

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
  SetCursorFlags(!FHasCurrent, !FHasCurrent);
}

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

int TzamCustomMemTable::RecNo() {
  if (!Active() || !FHasCurrent || State() == dsInsert) return -1;
  return FBuffer->IndexPos + 1;
}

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

bool TzamCustomMemTable::IsRecordVisible(PzamRecord rec, bool force) {
  if (!force && !FViewFiltered) return true;
  if (!rec) return false;
  // No row-status filter, range, master link or filter exists in this
  // build: every record passes.
  return true;
}

bool TzamCustomMemTable::RaiseFilterRecord(PzamRecord rec) {
  bool accept = true;
  if (!OnFilterRecord) return accept;
  const TDataSetState previous = SetTempState(dsFilter);
  PzamRecord savedFilter = FFilterRecord;
  FFilterRecord = rec;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    FFilterRecord = savedFilter;
    RestoreState(previous);
    throw;
  }
  FFilterRecord = savedFilter;
  RestoreState(previous);
  return accept;
}

// --- bookmarks ---

TBookmark TzamCustomMemTable::GetBookmark() {
  if (!Active() || !FHasCurrent || State() == dsInsert) return TBookmark();
  TBookmark bm(8, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bm.data());
  StoreAt<std::uint32_t>(p, FBuffer->UniqueId);
  StoreAt<std::uint32_t>(p + 4, FStorage->StorageStamp());
  return bm;
}

bool TzamCustomMemTable::BookmarkValid(const TBookmark& bookmark) {
  if (!Active() || bookmark.size() != 8) return false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bookmark.data());
  if (LoadAt<std::uint32_t>(p + 4) != FStorage->StorageStamp()) return false;
  TzamStorageLock lock(*FStorage);
  const PzamRecord rec = FStorage->FindByUniqueId(LoadAt<std::uint32_t>(p));
  return rec != nullptr && rec->RowStatus != rsDeleted;
}

void TzamCustomMemTable::InternalGotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) throw EMemTableError("Bookmark -200 not found.");
  const auto* p = reinterpret_cast<const std::uint8_t*>(bookmark.data());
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
      if (!FBuffer || FBuffer->Slot < 0) return FBuffer;
      const PzamRecord stored = FStorage->StoredRecord(FBuffer->Slot);
      if (!stored || stored->UniqueId != FBuffer->UniqueId) return FBuffer;
      return const_cast<PzamRecord>(TzamCommon::OldestVersion(stored));
    }
    default:
      return nullptr;
  }
}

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

bool TzamCustomMemTable::GetFieldView(const TField& field, TzamValueView& view) {
  if (!FIsOpen) return false;
  const PzamRecord rec = ReadRecord();
  if (!rec) return false;
  if (CalcField(field)) {
    if (field.Offset() < 0 || field.Offset() >= FCalcAreaSize) return false;
    const std::uint8_t* p = rec->DataArea() + FStorage->CalcStart() + field.Offset();
    if (p[0] == 0) return false;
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
  const PzamRecord rec = !FRecordOverride && State() == dsBrowse ? (FHasCurrent ? FBuffer : nullptr) : ReadRecord();
  if (!rec) return false;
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

bool TzamCustomMemTable::GetFieldBytes(const TField& field, void* dest, std::size_t size) {
  if (!FIsOpen) return false;
  // Browsing is by far the most frequent case of ReadRecord.
  const PzamRecord rec = !FRecordOverride && State() == dsBrowse ? (FHasCurrent ? FBuffer : nullptr) : ReadRecord();
  if (!rec) return false;
  if (CalcField(field)) return TDataSet::GetFieldBytes(field, dest, size);
  const int no = field.FieldNo();
  if (no <= 0 || no > FStorage->LayoutFieldCount()) return false;
  TzamStorageLock lock(*FStorage);
  return FStorage->ReadNativeBytes(rec, no, dest, size);
}

void TzamCustomMemTable::CheckFieldWritable(TField& field) {
  const TDataSetState state = State();
  switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      break;
    default:
      throw EDatabaseError("Dataset is not in edit mode.");
  }
  if (!FBypassReadOnly && (FReadOnly || field.ReadOnly()) && state != dsSetKey && state != dsCalcFields) {
    throw EDatabaseError("Field " + field.DisplayName() + " is read only");
  }
}

void TzamCustomMemTable::SetFieldData(TField& field, const std::string* native) {
  TzamCustomMemTable::SetFieldBytes(field, native ? native->data() : nullptr, native ? native->size() : 0);
}

void TzamCustomMemTable::SetFieldBytes(TField& field, const void* data, std::size_t size) {
  if (!FIsOpen) return;
  const PzamRecord rec = WriteRecord();
  if (!rec) return;
  TzamStorageLock lock(*FStorage);
  if (CalcField(field)) {
    if (field.Offset() < 0 || field.Offset() >= FCalcAreaSize) return;
    std::uint8_t* p = rec->DataArea() + FStorage->CalcStart() + field.Offset();
    const auto dataBytes = static_cast<std::uint32_t>(std::max<std::int64_t>(0, field.DataSize()));
    if (data) {
      TzamCommon::EncodeValue(field.DataType(), field.Size(), dataBytes, data, size, p + 1);
      p[0] = 2;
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

void TzamCustomMemTable::RefreshCalcFields(PzamRecord rec) {
  if (!rec || FCalcAreaSize <= 0) return;
  ZeroBlock(rec->DataArea() + FStorage->CalcStart(), static_cast<std::size_t>(FCalcAreaSize));
  if (!OnCalcFields) return;
  const PzamRecord saved = FRecordOverride;
  FRecordOverride = rec;
  try {
    CalculateFields();
  } catch (...) {
    FRecordOverride = saved;
    throw;
  }
  FRecordOverride = saved;
}

// --- editing ---

void TzamCustomMemTable::DoBeforeInsert() {
  FInsertPos = FCursor < 0 ? 0 : FCursor;
  TDataSet::DoBeforeInsert();
}

void TzamCustomMemTable::InternalInsert(bool append) {
  TzamStorageLock lock(*FStorage);
  FStorage->FreeValues(FBuffer);
  FStorage->ClearRecord(FBuffer);
  FBuffer->DataArea()[FStorage->BookmarkStart() + 8 * FTableNo + 4] = append ? bfEOF : bfInserted;
  FStorage->ClearModifiedFlags();
  FHasCurrent = false;
}

void TzamCustomMemTable::InitNewRecord() {
  for (int i = 0; i < FieldCount(); ++i) {
    TField& f = Fields(i);
    if (f.DataType() != ftLargeint && !f.DefaultExpression().empty()) f.SetAsString(f.DefaultExpression());
  }
  if (OnNewRecord) OnNewRecord(*this);
  if (FAutoIncField && !FBypassAutoInc) {
    const std::int64_t next = static_cast<std::int64_t>(FStorage->AutoIncLast()) + 1;
    if (next > std::numeric_limits<std::int32_t>::max()) throw EMemTableError("Auto-increment value is out of range.");
    const bool saved = FBypassReadOnly;
    FBypassReadOnly = true;
    try {
      FAutoIncField->SetAsInteger(static_cast<std::int32_t>(next));
    } catch (...) {
      FBypassReadOnly = saved;
      throw;
    }
    FBypassReadOnly = saved;
  }
}

void TzamCustomMemTable::InternalEdit() {
  if (FCursor >= 0) Fetch(FCursor);
  FStorage->ClearModifiedFlags();
}

void TzamCustomMemTable::UpdateAutoIncLast(PzamRecord rec) {
  if (!FAutoIncField) return;
  const int no = FAutoIncField->FieldNo();
  if (no <= 0 || no > FStorage->LayoutFieldCount()) return;
  TzamValueView v;
  if (!FStorage->GetFieldView(rec, no, v) || !v.Data || v.Size < 4) return;
  const auto value = LoadAt<std::int32_t>(v.Data);
  if (value > FStorage->AutoIncLast()) FStorage->SetAutoIncLast(value);
}

PzamRecord TzamCustomMemTable::BufferStoredRecord() {
  const PzamRecord stored = FStorage->StoredRecord(FBuffer->Slot);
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
  FIndexes->CheckUnique(FBuffer, nullptr);
  UpdateAutoIncLast(FBuffer);
  const bool append = FBuffer->DataArea()[FStorage->BookmarkStart() + 8 * FTableNo + 4] == bfEOF;
  PzamRecord rec = FStorage->AllocateRecord();
  FStorage->MoveValues(FBuffer, rec);
  rec->IndexPos = -1;
  rec->TxLevel = FStorage->TxDepth();
  rec->RecFlags = 0;
  std::exception_ptr pending;
  try {
    FStorage->AppendStoredRecord(rec);
  } catch (const EMemTableFatalError&) {
    pending = std::current_exception();  // the record is stored all the same
  }
  int pos = FIndexes->RecordAdded(rec, true, !append, FInsertPos);
  for (TzamStorageClient* c : FStorage->Clients()) {
    if (c && c != this && c->ClientIsOpen() && c->ClientIndexes())
      c->ClientIndexes()->RecordAdded(rec, false, false, -1);
  }
  FStorage->SetDataChanged(true);
  FStorage->ClearModifiedFlags();
  if (pos < 0) {
    TzamIndex& ix = CurrentIndex();
    ix.EnsureInOrder();
    pos = ix.Find(rec);
  }
  FRepositionTarget = pos;
  rec->IndexPos = -1;
  if (pos >= 0 && !(FRecalcOnFetch && FCalcAreaSize > 0 && OnCalcFields)) {
    // The buffer holds the posted values already (its value blocks moved
    // into the stored record, which its reads now follow): only the header
    // and the bookmark entry change, as a fetch would make them.
    FBuffer->IndexPos = pos;
    FBuffer->Slot = rec->Slot;
    FBuffer->UniqueId = rec->UniqueId;
    FBuffer->RowStatus = rec->RowStatus;
    FBuffer->TxLevel = rec->TxLevel;
    FBuffer->RecFlags = 0;
    std::uint8_t* bm = FBuffer->DataArea() + FStorage->BookmarkStart() + 8 * FTableNo;
    StoreAt<std::uint32_t>(bm, rec->UniqueId);
    bm[4] = bfCurrent;
    FCursor = pos;
    FHasCurrent = true;
  } else if (pos >= 0) {
    Fetch(pos);
  } else {
    InternalRefresh();
  }
  if (FAttachedAutoRefresh) FStorage->RefreshClientsExcept(this);
  if (pending) std::rethrow_exception(pending);
}

void TzamCustomMemTable::PostEdited() {
  TzamStorageLock lock(*FStorage);
  const PzamRecord stored = BufferStoredRecord();
  if (!FStorage->AnyFieldModified()) {
    InternalRefresh();
    return;
  }
  FIndexes->CheckUnique(FBuffer, stored);
  UpdateAutoIncLast(FBuffer);
  FIndexes->RecordEditing(FBuffer, stored);
  for (TzamStorageClient* c : FStorage->Clients()) {
    if (c && c != this && c->ClientIsOpen() && c->ClientIndexes()) c->ClientIndexes()->RecordEditing(FBuffer, stored);
  }
  FStorage->PostEdit(FBuffer, stored, true);
  int pos = FIndexes->RecordEdited(stored, FCursor);
  for (TzamStorageClient* c : FStorage->Clients()) {
    if (c && c != this && c->ClientIsOpen() && c->ClientIndexes()) c->ClientIndexes()->RecordEdited(stored, -1);
  }
  FStorage->ClearModifiedFlags();
  if (pos < 0) {
    TzamIndex& ix = CurrentIndex();
    ix.EnsureInOrder();
    pos = ix.Find(stored, FCursor);
  }
  FRepositionTarget = pos;
  if (pos >= 0) {
    Fetch(pos);
  } else {
    InternalRefresh();
  }
  if (FAttachedAutoRefresh) FStorage->RefreshClientsExcept(this);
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
  FIndexes->RecordDeleting(stored, true, FCursor);
  for (TzamStorageClient* c : FStorage->Clients()) {
    if (c && c != this && c->ClientIsOpen() && c->ClientIndexes())
      c->ClientIndexes()->RecordDeleting(stored, false, -1);
  }
  if (FStorage->DeleteStored(stored)) FStorage->ReleaseRecord(stored, true, true);
  RecalcViewFilter();
  FStorage->ClearModifiedFlags();
  InternalRefresh();
  if (FAttachedAutoRefresh) FStorage->RefreshClientsExcept(this);
}

// --- emptying and progress ---

void TzamCustomMemTable::ClearRows() {
  ReportProgress(0, mtpcEmpty);
  DisableControls();
  try {
    TzamStorageLock lock(*FStorage);
    for (TzamStorageClient* c : FStorage->Clients()) {
      if (!c || !c->ClientIsOpen()) continue;
      if (c == this) {
        CheckBrowseMode();
        ClearBuffers();
        FIndexes->ClearAllRefs();
        FCursor = -1;
        FRepositionTarget = -1;
        SetCursorFlags(true, true);
      } else if (c->ClientIndexes()) {
        c->ClientIndexes()->ClearAllRefs();
      }
    }
    FStorage->ClearStorage();
    for (TzamStorageClient* c : FStorage->Clients()) {
      if (c && c != this && c->ClientIsOpen()) c->ClientRefresh();
    }
  } catch (...) {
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
  if (FLockDepth <= 0) return;
  if (--FLockDepth == 0) FStorage->SetThreadProtected(false);
  FStorage->Unlock();
}

void TzamCustomMemTable::ClientSetupField(int, const TFieldDef& def, std::uint8_t& flags) {
  if (!OnSetupField) return;
  if (TField* f = FindField(def.Name())) OnSetupField(*this, *f, flags);
}

// --- files and streams ---

void TzamCustomMemTable::LoadTableFile(const AnsiString& fileName) { LoadFromFile(fileName, FDefaultFormat); }

void TzamCustomMemTable::SaveTableFile(const AnsiString& fileName) { SaveToFile(fileName, FDefaultFormat); }

void TzamCustomMemTable::LoadFromFile(const AnsiString& fileName, TzamCustomStreamFormat* format) {
  TFileStream file(fileName, static_cast<std::uint16_t>(fmOpenRead | fmShareDenyWrite));
  if (OnLoad) OnLoad(*this, mtstFile, &file);
  LoadFromStreamFormat(file, format);
}

void TzamCustomMemTable::SaveToFile(const AnsiString& fileName, TzamCustomStreamFormat* format) {
  CheckOpen();
  if (!format) throw EMemTableError("No format specified.");
  std::unique_ptr<TFileStream> file;
  if (format->sfAppend.Contains(sfSaveAppend) && FileExists(fileName)) {
    file = std::make_unique<TFileStream>(fileName, static_cast<std::uint16_t>(fmOpenReadWrite | fmShareDenyWrite));
    file->Seek(0, soFromEnd);
  } else {
    file = std::make_unique<TFileStream>(fileName, fmCreate);
  }
  if (OnSave) OnSave(*this, mtstFile, file.get());
  SaveToStreamFormat(*file, format);
}

void TzamCustomMemTable::LoadFromMemoryStream(TMemoryStream& stream, TzamCustomStreamFormat* format) {
  if (OnLoad) OnLoad(*this, mtstStream, &stream);
  LoadFromStreamFormat(stream, format);
}

namespace {

// Hands the stream to the format for one load or save and takes both
// stream references back when it ends, however it ends.
class TFormatStreamUse {
 public:
  TFormatStreamUse(TzamCustomStreamFormat& format, TStream& stream) : FFormat(format) {
    FFormat.SetSourceStream(&stream);
    FFormat.SetWorkStream(nullptr);
  }
  ~TFormatStreamUse() {
    FFormat.SetSourceStream(nullptr);
    FFormat.SetWorkStream(nullptr);
  }
  TFormatStreamUse(const TFormatStreamUse&) = delete;
  TFormatStreamUse& operator=(const TFormatStreamUse&) = delete;

 private:
  TzamCustomStreamFormat& FFormat;
};

}  // namespace

void TzamCustomMemTable::LoadFromStreamFormat(TStream& stream, TzamCustomStreamFormat* format) {
  if (!format) throw EMemTableError("No format specified.");
  TFormatStreamUse use(*format, stream);
  try {
    format->PrepareRead(*this);
    format->ReadBody(*this);
  } catch (...) {
    format->FinishRead(*this);  // a failure of its own replaces the first
    throw;
  }
  format->FinishRead(*this);
}

void TzamCustomMemTable::SaveToStreamFormat(TStream& stream, TzamCustomStreamFormat* format) {
  if (!format) throw EMemTableError("No format specified.");
  TFormatStreamUse use(*format, stream);
  format->PrepareWrite(*this);  // FinishWrite runs only after it completed
  try {
    format->WriteBody(*this);
  } catch (...) {
    format->FinishWrite(*this);
    throw;
  }
  format->FinishWrite(*this);
}

// --- persistence ---

void TzamCustomMemTable::PersistentLoad() {
  if (!FPersistent || FPersistentFile.empty() || !FileExists(FPersistentFile)) return;
  FPersistent = false;
  try {
    LoadFromFile(FPersistentFile, FPersistentFormat);
    if (Active()) First();
  } catch (...) {
    FPersistent = true;
    throw;
  }
  FPersistent = true;
  FSaved = false;
}

void TzamCustomMemTable::PersistentSave() {
  const AnsiString temp = ChangeFileExt(FPersistentFile, ".$$$");
  SaveToFile(temp, FPersistentFormat);
  std::error_code ec;
  const std::filesystem::path target = FsPath(FPersistentFile);
  if (FPersistentBackup) {
    const std::filesystem::path backup = FsPath(ChangeFileExt(FPersistentFile, FPersistentBackupExt));
    std::filesystem::remove(backup, ec);
    std::filesystem::rename(target, backup, ec);
  } else {
    std::filesystem::remove(target, ec);
  }
  std::filesystem::rename(FsPath(temp), target, ec);
  if (ec) throw EFCreateError(ExpandAnsiFileName(FPersistentFile), ec.message());
  FSaved = true;
}

}  // namespace zam

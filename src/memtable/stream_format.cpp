/*
 * Drives the table side of every save and load for the concrete formats. PrepareWrite and
 * PrepareRead disable controls, lock storage, set the stream state and keep the table settings
 * they change; they then pick the work stream, which is a fresh memory stream when a compress or
 * decompress event is set. WriteBody and ReadBody call the overridable definition and row hooks
 * around the events and build the field maps. FinishWrite and FinishRead undo that setup, keep the
 * first failure and rethrow it last. FLockHeld and FControlsDisabled record what was actually
 * done, so finishing after a partial prepare undoes only that.
 */
#include "memtable/stream_format.h"

#include <algorithm>
#include <exception>

#include "memtable/mem_table.h"
#include "platform/exceptions.h"
#include "platform/memory_stream.h"
#include "platform/stream.h"

namespace zam {

TzamCustomStreamFormat::TzamCustomStreamFormat() = default;

TzamCustomStreamFormat::~TzamCustomStreamFormat() {
  // The loop runs over a copy, so it stays valid if FormatDestroyed changes FReferences, for
  // example through RemoveReference.
  const std::vector<TzamCustomMemTable*> tables = FReferences;
  for (TzamCustomMemTable* t : tables) t->FormatDestroyed(this);
}

void TzamCustomStreamFormat::AddReference(TzamCustomMemTable* table) {
  // A table already listed is not added again. RemoveReference erases every occurrence.
  if (std::find(FReferences.begin(), FReferences.end(), table) == FReferences.end()) FReferences.push_back(table);
}

void TzamCustomStreamFormat::RemoveReference(TzamCustomMemTable* table) noexcept {
  FReferences.erase(std::remove(FReferences.begin(), FReferences.end(), table), FReferences.end());
}

void TzamCustomStreamFormat::SetWorkStream(TStream* stream) {
  // Any owned memory stream is released unless it is the stream being set, so passing nullptr
  // always releases it.
  if (FOwnedDataStream && stream != FOwnedDataStream.get()) FOwnedDataStream.reset();
  FDataStream = stream;
}

// Only the flag sets are copied; the name, events, maps and references stay as they are.
void TzamCustomStreamFormat::Assign(const TzamCustomStreamFormat& source) {
  sfData = source.sfData;
  sfCalculated = source.sfCalculated;
  sfLookup = source.sfLookup;
  sfNonVisible = source.sfNonVisible;
  sfBlobs = source.sfBlobs;
  sfDef = source.sfDef;
  sfIndexDef = source.sfIndexDef;
  sfFiltered = source.sfFiltered;
  sfIgnoreRange = source.sfIgnoreRange;
  sfIgnoreMasterDetail = source.sfIgnoreMasterDetail;
  sfDeltas = source.sfDeltas;
  sfDontFilterDeltas = source.sfDontFilterDeltas;
  sfAppend = source.sfAppend;
  sfFieldKind = source.sfFieldKind;
  sfFromStart = source.sfFromStart;
}

// --- save ---

void TzamCustomStreamFormat::SelectSaveFields(TzamCustomMemTable& table) {
  // An entry of i means field i is saved; -1 means it is skipped.
  FSaveMap.assign(static_cast<std::size_t>(table.FieldCount()), -1);
  for (int i = 0; i < table.FieldCount(); ++i) {
    TField& f = table.Fields(i);
    std::int32_t entry = -1;
    // A blob with sfSaveBlobs already has entry i, and the kind switch below only sets entries,
    // except for aggregates. A blob calculated field is therefore saved even without
    // sfSaveCalculated, while without sfSaveBlobs every blob stays at -1.
    if (IsBlobType(f.DataType())) {
      if (!sfBlobs.Contains(sfSaveBlobs)) continue;
      entry = i;
    }
    switch (f.FieldKind()) {
      case fkData:
      case fkInternalCalc:
        if (sfData.Contains(sfSaveData)) entry = i;
        break;
      case fkCalculated:
        if (sfCalculated.Contains(sfSaveCalculated)) entry = i;
        break;
      case fkLookup:
        if (sfLookup.Contains(sfSaveLookup)) entry = i;
        break;
      case fkAggregate:
        entry = -1;
        break;
    }
    if (!f.Visible() && !sfNonVisible.Contains(sfSaveNonVisible)) entry = -1;
    FSaveMap[static_cast<std::size_t>(i)] = entry;
  }
}

void TzamCustomStreamFormat::PrepareWrite(TzamCustomMemTable& table) {
  table.DisableControls();
  FControlsDisabled = true;
  table.Storage().Lock();
  FLockHeld = true;
  table.SetStreamState(mtssSaving);
  // The filter setting is recorded before it may be switched off below, so restoring always
  // returns to the caller's setting.
  FKeptFiltered = table.Filtered();
  // The table driver calls FinishWrite only after this method has completed, so a failure from
  // here on is undone locally before it propagates.
  try {
    table.ReportProgress(0, mtpcSave);
    if (table.Filtered() && sfFiltered.Contains(sfSaveFiltered)) table.SetFiltered(false);
    if (OnCompress) {
      FOwnedDataStream = std::make_unique<TMemoryStream>();
      FDataStream = FOwnedDataStream.get();
    } else {
      FDataStream = FTargetStream;
    }
    if (!FDataStream) throw EMemTableError("No stream specified.");
    // With sfSaveAppend the write starts at the end. With sfSaveInsert alone it starts at the
    // current position. With neither, the stream is emptied. With OnCompress these rules apply to
    // the fresh memory stream.
    if (sfAppend.Contains(sfSaveAppend)) {
      FDataStream->Seek(0, soFromEnd);
    } else if (!sfAppend.Contains(sfSaveInsert)) {
      FDataStream->SetSize(0);
      FDataStream->SetPosition(0);
    }
    table.CurrentIndex().EnsureInOrder();
    SelectSaveFields(table);
    table.RecalcViewFilter();
  } catch (...) {
    RestoreAfterWrite(table);
    throw;
  }
}

void TzamCustomStreamFormat::WriteDefinitions(TzamCustomMemTable&) {}

void TzamCustomStreamFormat::WriteRows(TzamCustomMemTable&) {}

void TzamCustomStreamFormat::WriteBody(TzamCustomMemTable& table) {
  if (OnBeforeSave) OnBeforeSave(*this);
  WriteDefinitions(table);
  WriteRows(table);
  if (OnAfterSave) OnAfterSave(*this);
}

void TzamCustomStreamFormat::RestoreAfterWrite(TzamCustomMemTable& table) {
  table.SetRecordOverride(nullptr);
  if (table.Filtered() != FKeptFiltered) table.SetFiltered(FKeptFiltered);
  table.SetStreamState(mtssIdle);
  // The unlock and the re-enabling of controls depend on their flags, so a second run, such as
  // FinishWrite after a partial prepare, does not undo them twice.
  if (FLockHeld) {
    FLockHeld = false;
    table.Storage().Unlock();
  }
  table.RecalcViewFilter();
  if (FControlsDisabled) {
    FControlsDisabled = false;
    table.EnableControls();
  }
  FOwnedDataStream.reset();
  FDataStream = FTargetStream;
}

void TzamCustomStreamFormat::FinishWrite(TzamCustomMemTable& table) {
  std::exception_ptr failure;
  try {
    table.SetRecordOverride(nullptr);
    // The memory stream is rewound so OnCompress reads all the uncompressed data into the target.
    if (OnCompress && FOwnedDataStream && FTargetStream) {
      FOwnedDataStream->SetPosition(0);
      OnCompress(table, *FOwnedDataStream, *FTargetStream);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (table.Filtered() != FKeptFiltered) table.SetFiltered(FKeptFiltered);
  table.SetStreamState(mtssIdle);
  try {
    table.ReportProgress(100, mtpcSave);
  } catch (...) {
    // A progress failure is kept only when no compress failure came first. The restore below runs
    // in every case.
    if (!failure) failure = std::current_exception();
  }
  RestoreAfterWrite(table);
  if (failure) std::rethrow_exception(failure);
}

// --- load ---

void TzamCustomStreamFormat::CollectFieldNames(TzamCustomMemTable& table, std::vector<AnsiString>& names) {
  names.clear();
  for (int i = 0; i < table.FieldCount(); ++i) names.push_back(table.Fields(i).DisplayName());
}

void TzamCustomStreamFormat::MatchFieldName(TzamCustomMemTable&, int, const AnsiString&) {}

void TzamCustomStreamFormat::SelectLoadFields(TzamCustomMemTable& table) {
  std::vector<AnsiString> names;
  CollectFieldNames(table, names);
  // Every entry starts at -1. The base MatchFieldName sets nothing, so the base format alone ends
  // with every entry at -1.
  FLoadMap.assign(names.size(), -1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    FLoadMap[i] = -1;
    MatchFieldName(table, static_cast<int>(i), names[i]);
  }
  for (std::size_t i = 0; i < FLoadMap.size(); ++i) {
    if (FLoadMap[i] == -1) continue;
    // Entry i stands for both name i and field i, so names beyond the table's field count are
    // dropped.
    if (static_cast<int>(i) >= table.FieldCount()) {
      FLoadMap[i] = -1;
      continue;
    }
    TField& f = table.Fields(static_cast<int>(i));
    bool keep = false;
    switch (f.FieldKind()) {
      case fkData:
      case fkInternalCalc:
        keep = sfData.Contains(sfLoadData);
        break;
      case fkCalculated:
        keep = sfCalculated.Contains(sfLoadCalculated);
        break;
      case fkLookup:
        keep = sfLookup.Contains(sfLoadLookup);
        break;
      case fkAggregate:
        keep = false;
        break;
    }
    // These two tests can only clear an entry, never set one.
    if (IsBlobType(f.DataType()) && !sfBlobs.Contains(sfLoadBlobs)) keep = false;
    if (!f.Visible() && !sfNonVisible.Contains(sfLoadNonVisible)) keep = false;
    if (!keep) FLoadMap[i] = -1;
  }
}

void TzamCustomStreamFormat::PrepareRead(TzamCustomMemTable& table) {
  table.DisableControls();
  FControlsDisabled = true;
  table.Storage().Lock();
  FLockHeld = true;
  table.SetStreamState(mtssLoading);
  FKeptPersistent = table.Persistent();
  FKeptEnableIndexes = table.EnableIndexes();
  // The table enters load mode: persistence and index upkeep are off, and the read-only and
  // auto-increment checks are bypassed. FinishRead restores the kept values and resets both
  // bypasses to false.
  table.SetPersistent(false);
  table.SetEnableIndexes(false);
  table.SetBypassReadOnly(true);
  table.SetBypassAutoInc(true);
  FKeptBookmark.clear();
  // A bookmark is kept only when the table is open, repositions automatically and has rows.
  if (table.Active() && table.AutoReposition() && table.RecordCount() > 0) FKeptBookmark = table.GetBookmark();
  table.ReportProgress(0, mtpcLoad);
  // This can throw after the lock is taken. FinishRead still runs because the table driver calls
  // it on any failure.
  if (!FTargetStream) throw EMemTableError("No stream specified.");
  if (OnDeCompress) {
    FOwnedDataStream = std::make_unique<TMemoryStream>();
    FDataStream = FOwnedDataStream.get();
    // With decompression, sfLoadFromStart rewinds the source before it is decompressed. The
    // decompressed copy is always read from position 0.
    if (sfFromStart.Contains(sfLoadFromStart)) FTargetStream->SetPosition(0);
    OnDeCompress(table, *FTargetStream, *FDataStream);
    FDataStream->SetPosition(0);
  } else {
    FDataStream = FTargetStream;
    if (sfFromStart.Contains(sfLoadFromStart)) FDataStream->SetPosition(0);
  }
}

void TzamCustomStreamFormat::ReadDefinitions(TzamCustomMemTable&) {}

void TzamCustomStreamFormat::ReadRows(TzamCustomMemTable&) {}

void TzamCustomStreamFormat::ReadBody(TzamCustomMemTable& table) {
  if (OnBeforeLoad) OnBeforeLoad(*this);
  ReadDefinitions(table);
  SelectLoadFields(table);
  // The map is empty only when CollectFieldNames listed no names, such as for a table without
  // fields.
  if (FLoadMap.empty()) throw EMemTableError("Couldnt determine field count for load.");
  ReadRows(table);
  if (OnAfterLoad) OnAfterLoad(*this);
}

void TzamCustomStreamFormat::FinishRead(TzamCustomMemTable& table) {
  std::exception_ptr failure;
  // Each step runs even after an earlier failure, and only the first exception is kept.
  const auto step = [&failure](auto&& action) {
    try {
      action();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  step([&] { table.SetRecordOverride(nullptr); });
  step([&] {
    table.SetPersistent(FKeptPersistent);
    table.SetEnableIndexes(FKeptEnableIndexes);
    table.SetBypassReadOnly(false);
    table.SetBypassAutoInc(false);
  });
  step([&] {
    table.Storage().InvalidateIndexes();
    table.Storage().ReloadIndexes();
  });
  // The unlock sits outside a step, so it happens whenever the lock is held.
  if (FLockHeld) {
    FLockHeld = false;
    table.Storage().Unlock();
  }
  step([&] { table.ClearBuffers(); });
  if (!table.Active()) {
    // Moving a closed table to its first row fails; that failure replaces
    // any earlier one.
    try {
      table.CheckOpen();
    } catch (...) {
      failure = std::current_exception();
    }
  } else {
    step([&] {
      // The kept bookmark is used only if it still names a valid row; otherwise the cursor goes to
      // the first row.
      if (table.AutoReposition() && !FKeptBookmark.empty() && table.BookmarkValid(FKeptBookmark)) {
        table.GotoBookmark(FKeptBookmark);
      } else {
        table.First();
      }
    });
  }
  FKeptBookmark.clear();
  if (FControlsDisabled) {
    FControlsDisabled = false;
    table.EnableControls();
  }
  step([&] { table.ReportProgress(100, mtpcLoad); });
  table.SetStreamState(mtssIdle);
  FOwnedDataStream.reset();
  FDataStream = FTargetStream;
  // Streams are reset and controls re-enabled before the first kept failure is rethrown.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zam

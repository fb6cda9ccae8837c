// The save half of the binary table file format.

#include "memtable/mem_table.h"
#include "memtable/zam_index.h"
#include "tablefile/binary_stream_format.h"
#include "tablefile/column_codec.h"

namespace zam {

// The base's table side runs first, so a failure while starting the stream must undo it through
// the base's FinishWrite before the exception goes on.
void TzamCustomBinaryStreamFormat::PrepareWrite(TzamCustomMemTable& table) {
  TzamCustomStreamFormat::PrepareWrite(table);
  // From here on the table expects FinishWrite; when starting the file
  // fails, undo the table side before the failure goes on.
  try {
    FValueWriter = std::make_unique<TWriter>(*FDataStream, FBufferSize);
    FValueWriter->PutSignature();
    // The current layout version always follows the signature, so a reader sees an integer rather
    // than a list tag and does not fall back to the unversioned layout.
    FValueWriter->PutInteger(kTableFileLayoutVersion);
  } catch (...) {
    FValueWriter.reset();
    TzamCustomStreamFormat::FinishWrite(table);
    throw;
  }
}

// Both lists are always written, empty when their flag is off, because a reader of this layout
// expects the index list right after the field list.
void TzamCustomBinaryStreamFormat::WriteDefinitions(TzamCustomMemTable& table) {
  TWriter& w = *FValueWriter;
  w.PutListStart();
  if (sfDef.Contains(sfSaveDef)) {
    const bool withKind = sfFieldKind.Contains(sfSaveFieldKind);
    for (std::int32_t index : FSaveMap) {
      // A negative map entry is a column that is not saved; it leaves no definition, matching its
      // absence from the rows.
      if (index < 0) continue;
      TField& f = table.Fields(index);
      w.PutString(f.FieldName());
      w.PutString(FieldTypeText[f.DataType()]);
      w.PutInteger(f.Size());
      w.PutString(f.DisplayName());
      w.PutString(f.EditMask());
      w.PutInteger(f.DisplayWidth());
      w.PutBoolean(f.Required());
      w.PutBoolean(f.ReadOnly());
      // Without sfSaveFieldKind every field is written with the data kind's text.
      w.PutString(withKind ? FieldKindText[f.FieldKind()] : FieldKindText[fkData]);
      w.PutString(f.DefaultExpression());
    }
  }
  w.PutListEnd();

  w.PutListStart();
  if (sfIndexDef.Contains(sfSaveIndexDef)) {
    const TIndexDefs& defs = table.IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      const TIndexDef& d = defs[i];
      const TIndexOptions options = d.Options();
      w.PutString(d.Name());
      w.PutString(d.Fields());
      w.PutString(d.DisplayName());
      w.PutBoolean(options.Contains(ixDescending));
      w.PutBoolean(options.Contains(ixCaseInsensitive));
      w.PutBoolean(options.Contains(ixNonMaintained));
      w.PutBoolean(options.Contains(ixUnique));
    }
  }
  w.PutListEnd();
}

// The optional header lists only saved columns. The count is taken in a first pass because it must
// precede the type ordinals.
void TzamCustomBinaryStreamFormat::WriteRows(TzamCustomMemTable& table) {
  TWriter& w = *FValueWriter;
  if (sfDataTypeHeader.Contains(sfSaveDataTypeHeader)) {
    std::int32_t columns = 0;
    for (std::int32_t index : FSaveMap) columns += index >= 0 ? 1 : 0;
    w.PutListStart();
    w.PutInteger(columns);
    for (std::int32_t index : FSaveMap) {
      if (index >= 0) w.PutInteger(table.Fields(index).DataType());
    }
    w.PutListEnd();
  }

  // Plans are rebuilt per save, with each plan's Index recorded for the OnSaveField call.
  FPlans.clear();
  for (std::int32_t index : FSaveMap) {
    if (index < 0) continue;
    FPlans.push_back(PlanColumn(table.Fields(index), table.Storage()));
    FPlans.back().Index = index;
  }

  table.SetRowsSaved(0);
  table.SetSavedCompletely(true);
  w.PutListStart();

  const bool usingIndex = sfUsingIndex.Contains(sfSaveUsingIndex);
  // The index is put in order before its row references are taken, so rows follow the index order.
  if (usingIndex) table.CurrentIndex().EnsureInOrder();
  const TzamList<PzamRecord>& rows = usingIndex ? table.CurrentIndex().RowRefs() : table.Storage().RecordList();
  const int n = rows.Count();
  const int saveLimit = table.SaveLimit();
  const bool saveUnchanged = sfData.Contains(sfSaveData);
  const bool keepInsertedDeleted = sfDontFilterDeltas.Contains(sfSaveDontFilterDeltas);
  for (int i = 0; i < n; ++i) {
    // The limit counts rows actually written, not rows scanned.
    if (saveLimit > 0 && table.RowsSaved() >= saveLimit) {
      table.SetSavedCompletely(false);
      break;
    }
    // Progress for every hundredth row, computed in 64 bits: row 200 of 1000 reports 20; n is at
    // least 1 inside the loop.
    if (i % 100 == 0) {
      table.ReportProgress(static_cast<int>(static_cast<std::int64_t>(i) * 100 / n), mtpcSave);
    }
    PzamRecord rec = rows.Get(i);
    if (!rec) continue;
    table.SetRecordOverride(rec);
    table.RefreshCalcFields(rec);
    if (!table.IsRecordVisible(rec, false)) continue;
    bool accept = true;
    if (table.OnSaveRecord) table.OnSaveRecord(table, accept);
    if (!accept) continue;
    // Unchanged rows are dropped only after OnSaveRecord has seen them.
    if (!saveUnchanged && rec->RowStatus == rsUnchanged) continue;
    // A row inserted and deleted since the versions began leaves no trace.
    if (!keepInsertedDeleted && rec->RowStatus == rsDeleted && TzamCommon::OldestVersion(rec)->RowStatus == rsInserted)
      continue;
    WriteRecord(table, rec);
    table.SetRowsSaved(table.RowsSaved() + 1);
  }
  w.PutListEnd();
}

// Writes one record list: per version its status, then each planned column. Older versions follow
// only with sfSaveDeltas. OnSaveField runs for the newest version alone.
void TzamCustomBinaryStreamFormat::WriteRecord(TzamCustomMemTable& table, PzamRecord rec) {
  TWriter& w = *FValueWriter;
  const TzamCommon& storage = table.Storage();
  const bool withVersions = sfDeltas.Contains(sfSaveDeltas);
  w.PutListStart();
  bool first = true;
  for (PzamRecord version = rec; version; version = withVersions ? version->OlderVersion : nullptr) {
    table.SetRecordOverride(version);
    w.PutInteger(version->RowStatus);
    for (const TColumnPlan& plan : FPlans) {
      if (first && table.OnSaveField) table.OnSaveField(table, plan.Index, *plan.Field);
      WritePlannedColumn(w, plan, storage, version);
    }
    first = false;
  }
  w.PutListEnd();
  // The record override goes back to the row itself after its versions were written.
  table.SetRecordOverride(rec);
}

// On a failed flush the writer is dropped and the table side still finishes. Any failure of the
// base is swallowed, so the flush failure is what propagates.
void TzamCustomBinaryStreamFormat::FinishWrite(TzamCustomMemTable& table) {
  try {
    if (FValueWriter) FValueWriter->FlushOut();
  } catch (...) {
    // The table side still runs; the failed hand-over is what is reported.
    FValueWriter.reset();
    table.SetRecordOverride(nullptr);
    try {
      TzamCustomStreamFormat::FinishWrite(table);
    } catch (...) {
    }
    throw;
  }
  FValueWriter.reset();
  table.SetRecordOverride(nullptr);
  TzamCustomStreamFormat::FinishWrite(table);
}

}  // namespace zam

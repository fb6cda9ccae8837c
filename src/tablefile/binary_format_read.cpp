// The load half of the binary table file format.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>

#include "memtable/mem_table.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/system_memory.h"
#include "tablefile/binary_stream_format.h"
#include "tablefile/column_codec.h"

namespace zam {
namespace {

// Releases a row that never reached the storage, with its older versions
// (the storage follows versions of stored records only).
void ReleaseUnstoredRow(TzamCommon& storage, PzamRecord row) noexcept {
  while (row) {
    PzamRecord older = row->OlderVersion;
    storage.ReleaseRecord(row, true, false);
    row = older;
  }
}

}  // namespace

void TzamCustomBinaryStreamFormat::PrepareRead(TzamCustomMemTable& table) {
  TzamCustomStreamFormat::PrepareRead(table);
  // Only the low 32 bits count, as a signed number.
  FStreamSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(FDataStream->Size()));
  FRecordTick = 0;
  FValueReader = std::make_unique<TReader>(*FDataStream, FBufferSize);
  FValueReader->GetSignature();
  FIndexDefsTaken = false;
  if (FValueReader->PeekTag() == tagList) {
    FLayoutVersion = kLayoutNoVersion;
  } else {
    FLayoutVersion = FValueReader->GetInteger();
  }
}

void TzamCustomBinaryStreamFormat::ReadDefinitions(TzamCustomMemTable& table) {
  TReader& r = *FValueReader;
  const bool takeStructure = sfDef.Contains(sfLoadDef);
  const bool takeIndexDefs = takeStructure && sfIndexDef.Contains(sfLoadIndexDef);
  bool definitionSeen = false;
  try {
    r.GetListStart();
    while (!r.AtListEnd()) {
      if (!definitionSeen) {
        if (takeStructure) {
          table.Close();
          table.FieldDefs().Clear();
          table.DiscardFields();
        }
        definitionSeen = true;
      }
      const AnsiString name = r.GetString();
      const AnsiString typeName = r.GetString();
      const std::int32_t size = r.GetInteger();
      const AnsiString displayName = r.GetString();
      const AnsiString editMask = r.GetString();
      const std::int32_t displayWidth = r.GetInteger();
      const bool required = r.GetBoolean();
      const bool readOnly = r.GetBoolean();
      const AnsiString kindName = FLayoutVersion >= kLayoutFieldKind ? r.GetString() : AnsiString("Data");
      const AnsiString defaultExpression = FLayoutVersion >= kLayoutDefaultExpression ? r.GetString() : AnsiString();

      // "Unknown field type (<name>)" for a name without an entry or a type
      // the table does not keep, whether or not the structure is taken.
      const TFieldType type = MemTableFieldTypeFromText(typeName);
      const TFieldKind kind = FieldKindFromText(kindName);
      if (takeStructure) {
        TFieldDef& def = table.FieldDefs().Add(name, type, size, required);
        TField& field = def.CreateField(table);
        field.SetFieldKind(kind);
        field.SetDisplayLabel(displayName);
        field.SetEditMask(editMask);
        field.SetReadOnly(readOnly);
        field.SetDisplayWidth(displayWidth);
        field.SetDefaultExpression(defaultExpression);
      }
    }
    r.GetListEnd();

    if (FLayoutVersion >= kLayoutIndexDefs) {
      r.GetListStart();
      bool first = true;
      while (!r.AtListEnd()) {
        if (first) {
          if (takeIndexDefs) {
            table.DropIndexes();
            table.IndexDefs().Clear();
          }
          FIndexDefsTaken = true;
          first = false;
        }
        const AnsiString name = r.GetString();
        const AnsiString fields = r.GetString();
        const AnsiString displayName = r.GetString();
        TIndexOptionFlags flags;
        flags.Descending = r.GetBoolean();
        flags.CaseInsensitive = r.GetBoolean();
        flags.NonMaintained = r.GetBoolean();
        flags.Unique = r.GetBoolean();
        if (takeIndexDefs) {
          TIndexDef& def = table.IndexDefs().AddIndexDef();
          def.SetName(name);
          def.SetFields(fields);
          def.SetOptions(IndexOptionsFromFlags(flags));
          // The display name wins: an unnamed primary index comes back
          // named "<Primary>", without ixPrimary.
          def.SetName(displayName);
        }
      }
      r.GetListEnd();
    }
  } catch (...) {
    if (definitionSeen) {
      try {
        table.Open();
      } catch (...) {
        // The failure that ended the definitions is the one reported.
      }
    }
    throw;
  }
  if (definitionSeen) table.Open();
  if (!takeIndexDefs) FIndexDefsTaken = false;
}

void TzamCustomBinaryStreamFormat::ReadRows(TzamCustomMemTable& table) {
  TReader& r = *FValueReader;
  // Rows go into the storage of an open table only.
  table.CheckOpen();
  TTempState insertState(table, dsInsert);
  table.ResetAutoIncrement();

  std::vector<std::uint8_t> typeHeader;
  if (sfDataTypeHeader.Contains(sfLoadDataTypeHeader)) {
    r.GetListStart();
    const std::int32_t count = r.GetInteger();
    if (count < 0) throw EReadError("Invalid property value");
    // Each ordinal takes bytes of the stream, so the header cannot claim
    // more columns than the stream holds; its list end must follow the
    // last one.
    for (std::int32_t i = 0; i < count; ++i) typeHeader.push_back(static_cast<std::uint8_t>(r.GetInteger()));
    r.GetListEnd();
  }

  FPlans.assign(FLoadMap.size(), TColumnPlan{});
  for (std::size_t i = 0; i < FLoadMap.size(); ++i) {
    if (FLoadMap[i] >= 0) FPlans[i] = PlanColumn(table.Fields(FLoadMap[i]), table.Storage());
  }
  FPlansDirect = AllDirect(FPlans);

  FRecordBytesLeft = RecordMemoryLimit();

  table.SetRowsLoaded(0);
  table.SetLoadedCompletely(true);
  r.GetListStart();
  const int loadLimit = table.LoadLimit();
  bool stopped = false;
  while (!r.AtListEnd()) {
    ReportLoadProgress(table);
    if (loadLimit > 0 && table.RowsLoaded() >= loadLimit) {
      table.SetLoadedCompletely(false);
      stopped = true;
      break;
    }
    PzamRecord row = ReadRecord(table, typeHeader);
    bool accept = true;
    try {
      if (table.OnLoadRecord) table.OnLoadRecord(table, accept);
    } catch (...) {
      table.SetRecordOverride(nullptr);
      ReleaseUnstoredRow(table.Storage(), row);
      throw;
    }
    if (accept) {
      StoreLoadedRow(table, row);
    } else {
      table.SetRecordOverride(nullptr);
      ReleaseUnstoredRow(table.Storage(), row);
    }
  }
  // The rest of the records after a load limit stays unread.
  if (!stopped) r.GetListEnd();
}

void TzamCustomBinaryStreamFormat::ReportLoadPosition(TzamCustomMemTable& table) {
  // The stream's own position, which runs ahead of the values consumed by
  // up to one buffer. A stream whose low 32 bits of size are not positive
  // reports 0.
  const std::int64_t position = FDataStream->Position();
  const int percent = FStreamSize > 0 ? static_cast<int>(position * 100 / FStreamSize) : 0;
  table.ReportProgress(percent, mtpcLoad);
}

PzamRecord TzamCustomBinaryStreamFormat::ReadRecord(TzamCustomMemTable& table,
                                                    const std::vector<std::uint8_t>& typeHeader) {
  TReader& r = *FValueReader;
  TzamCommon& storage = table.Storage();
  const bool recordLists = FLayoutVersion >= kLayoutRecordLists;
  // Only a layout without record lists needs to see whether a record
  // consumed anything (the position costs a stream call).
  const std::int64_t start = recordLists ? 0 : r.Position();
  ChargeRecord(storage);
  PzamRecord row = storage.AllocateRecord();
  table.SetRecordOverride(row);
  try {
    if (recordLists) r.GetListStart();
    std::int32_t autoIncLast = storage.AutoIncLast();
    PzamRecord version = row;
    for (bool first = true;; first = false) {
      if (recordLists) {
        // Only the four row statuses exist; anything else is corrupt data.
        const auto status = static_cast<std::uint8_t>(r.GetInteger());
        if (status > rsDeleted) throw EReadError("Invalid property value");
        version->RowStatus = status;
      }
      const std::size_t columns = FLoadMap.size();
      // No handler runs while direct columns are read: OnLoadField cannot
      // be set within the row.
      if (FPlansDirect && (!first || !table.OnLoadField)) {
        ReadPlannedRow(r, FPlans, storage, version, FLayoutVersion, autoIncLast);
      } else {
        for (std::size_t i = 0; i < columns; ++i) {
          const std::int32_t index = FLoadMap[i];
          if (index >= 0) {
            TColumnPlan& plan = FPlans[i];
            ReadPlannedColumn(r, plan, storage, version, FLayoutVersion, autoIncLast);
            if (first && table.OnLoadField) table.OnLoadField(table, index, *plan.Field);
          } else if (i < typeHeader.size()) {
            SkipColumn(r, typeHeader[i], FLayoutVersion);
          }
        }
      }
      storage.SetAutoIncLast(autoIncLast);
      if (!recordLists || r.AtListEnd()) break;
      // Another, older version of the row follows.
      ChargeRecord(storage);
      PzamRecord older = storage.AllocateRecord();
      // Version copies carry the stored flag, as the storage's own do, so
      // that releasing the row releases the whole chain.
      older->RecFlags = rfStored;
      version->OlderVersion = older;
      version = older;
      table.SetRecordOverride(older);
    }
    if (recordLists) {
      r.GetListEnd();
    } else if (r.Position() == start) {
      // Nothing of the record could be read (no column is loaded and
      // there is no type to skip one by): the rows would never end.
      throw EReadError("Invalid property value");
    }
  } catch (...) {
    table.SetRecordOverride(nullptr);
    ReleaseUnstoredRow(storage, row);
    throw;
  }
  return row;
}

namespace {
std::atomic<std::int64_t> gRecordMemoryLimit{0};  // 0: the default
}  // namespace

void TzamCustomBinaryStreamFormat::SetRecordMemoryLimit(std::int64_t bytes) noexcept {
  gRecordMemoryLimit.store(bytes > 0 ? bytes : 0);
}

std::int64_t TzamCustomBinaryStreamFormat::RecordMemoryLimit() noexcept {
  const std::int64_t set = gRecordMemoryLimit.load();
  if (set > 0) return set;
  constexpr std::int64_t kUnknownMachine = std::int64_t{64} << 20;
  const std::uint64_t half = PhysicalMemoryBytes() / 2;
  return half == 0 ? kUnknownMachine : static_cast<std::int64_t>(std::min<std::uint64_t>(half, INT64_MAX));
}

void TzamCustomBinaryStreamFormat::ChargeRecord(const TzamCommon& storage) {
  FRecordBytesLeft -= std::max<std::int64_t>(storage.AllocSize(), kRecordHeaderSize);
  if (FRecordBytesLeft < 0) throw EReadError("Records take more memory than the stream allows");
}

void TzamCustomBinaryStreamFormat::StoreLoadedRow(TzamCustomMemTable& table, PzamRecord row) {
  table.Storage().AppendLoadedRecord(row);
  table.SetRowsLoaded(table.RowsLoaded() + 1);
}

void TzamCustomBinaryStreamFormat::FinishRead(TzamCustomMemTable& table) {
  FValueReader.reset();  // the stream stands after the last value consumed
  std::exception_ptr failure;
  try {
    if (FIndexDefsTaken) table.BuildIndexes();
  } catch (...) {
    failure = std::current_exception();
  }
  table.SetRecordOverride(nullptr);
  // A failure of the table side replaces one of building the indexes.
  TzamCustomStreamFormat::FinishRead(table);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zam

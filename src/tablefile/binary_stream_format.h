#pragma once
// TzamCustomBinaryStreamFormat: the binary table file format. A table file
// is one typed value stream:
//
//   "TPF0", layout version 251,
//   field definitions   list of ten values per saved field,
//   index definitions   list of seven values per index definition
//                       (both in the order of table_format.h),
//   data type header    list: column count, the type ordinal per column
//                       (only with sfSaveDataTypeHeader),
//   records             list of record lists: per version (newest first)
//                       the row status, then per column a null flag and
//                       the value (column_codec.h).
//
// The reader also takes the older layouts 100 (no version value) and
// below 200 (no index section), 230 (bare records without status), 249
// (no null flags), 250 (eight values per field definition) and 251 (no
// default expression).
//
// The format implements the file side of the phases of TzamCustomStreamFormat;
// the table side is the base's. TzamBinaryStreamFormat publishes it.

#include <cstdint>
#include <memory>
#include <vector>

#include "memtable/stream_format.h"
#include "memtable/zam_record.h"
#include "tablefile/column_plan.h"
#include "tablefile/reader.h"
#include "tablefile/table_format.h"
#include "tablefile/writer.h"

namespace zam {

inline constexpr std::int32_t kMinFormatBufferSize = 16384;

class TzamCustomBinaryStreamFormat : public TzamCustomStreamFormat {
 public:
  TzamCustomBinaryStreamFormat();
  ~TzamCustomBinaryStreamFormat() override;

  AnsiString Version() const override { return "3.00"; }

  // --- configuration of the binary format (not copied by Assign) ---
  TzamStreamFlagUsingIndexs sfUsingIndex{sfSaveUsingIndex};
  TzamStreamFlagDataTypeHeaders sfDataTypeHeader{sfSaveDataTypeHeader, sfLoadDataTypeHeader};
  std::int32_t BufferSize() const { return FBufferSize; }
  // A value below 16384 is stored as 16384.
  void SetBufferSize(std::int32_t size) { FBufferSize = size < kMinFormatBufferSize ? kMinFormatBufferSize : size; }

  // The most memory the rows of one load may take, for every format object
  // of the process. Records have a fixed size however few bytes their values
  // take in the file, so a small hostile file could ask for gigabytes; a
  // load past the limit fails with EReadError. By default half the
  // machine's physical memory (64 MiB when unknown); a value of 0 or less
  // restores the default. Programs with less memory to spare (a fuzz
  // target) set a lower limit.
  static void SetRecordMemoryLimit(std::int64_t bytes) noexcept;
  static std::int64_t RecordMemoryLimit() noexcept;

  // --- phases ---
  void PrepareWrite(TzamCustomMemTable& table) override;
  void WriteDefinitions(TzamCustomMemTable& table) override;
  void WriteRows(TzamCustomMemTable& table) override;
  void FinishWrite(TzamCustomMemTable& table) override;
  void MatchFieldName(TzamCustomMemTable& table, int index, const AnsiString& name) override;
  void PrepareRead(TzamCustomMemTable& table) override;
  void ReadDefinitions(TzamCustomMemTable& table) override;
  void ReadRows(TzamCustomMemTable& table) override;
  void FinishRead(TzamCustomMemTable& table) override;

  // --- state of the current or last load ---
  int LayoutVersion() const { return FLayoutVersion; }
  bool IndexDefsTaken() const { return FIndexDefsTaken; }

 protected:
  std::unique_ptr<TWriter> FValueWriter;
  std::unique_ptr<TReader> FValueReader;
  int FLayoutVersion = kTableFileLayoutVersion;
  bool FIndexDefsTaken = false;
  int FRecordTick = 0;
  std::int32_t FStreamSize = 0;

 private:
  void WriteRecord(TzamCustomMemTable& table, PzamRecord rec);
  // Reads one record (all its versions); returns the row, not yet stored.
  PzamRecord ReadRecord(TzamCustomMemTable& table, const std::vector<std::uint8_t>& typeHeader);
  // Per column of the file: the field's plan (loads: none for a column
  // that is not loaded).
  std::vector<TColumnPlan> FPlans;
  bool FPlansDirect = false;  // loads: every column is loaded by a direct plan
  void StoreLoadedRow(TzamCustomMemTable& table, PzamRecord row);
  // Counts a record about to be allocated against the load's budget;
  // EReadError when the budget is spent.
  void ChargeRecord(const TzamCommon& storage);
  std::int64_t FRecordBytesLeft = 0;
  // Every hundredth record: the load's progress from the stream position.
  void ReportLoadProgress(TzamCustomMemTable& table) {
    if (++FRecordTick < 100) return;
    FRecordTick = 0;
    ReportLoadPosition(table);
  }
  void ReportLoadPosition(TzamCustomMemTable& table);

  std::int32_t FBufferSize = kMinFormatBufferSize;
};

class TzamBinaryStreamFormat : public TzamCustomBinaryStreamFormat {
 public:
  TzamBinaryStreamFormat() = default;
};

}  // namespace zam

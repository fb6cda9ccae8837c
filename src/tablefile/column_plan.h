#pragma once
// Direct column access for loads and saves. A column whose field is a
// plain data field of one of the common types (no OnChange handler, no
// value range of its own, a fixed slot in the record) is moved between the
// value stream and the record's slot without going through the field's
// value forms; the bytes are those the forms would store or give. Every
// other column takes the field's forms (column_codec.h).

#include <cstdint>
#include <vector>

#include "dataset/field.h"
#include "memtable/zam_common.h"
#include "memtable/zam_record.h"
#include "tablefile/reader.h"
#include "tablefile/writer.h"

namespace zam {

enum class TColumnForm : std::uint8_t {
  Generic,
  Int32,
  Int16,
  UInt16,
  Boolean,
  Float,
  Currency,
  Bcd4,  // a BCD field of four places: loads only, saves take the field
  DateTime,
  Text,
  WideText  // loads only, through the storage's own write (fixed or variable slot)
};

struct TColumnPlan {
  TField* Field = nullptr;
  int Index = -1;  // the field's position in the table
  int FieldNo = 0;
  TColumnForm Form = TColumnForm::Generic;
  // Direct forms: the slot's place in the data area, its data bytes and
  // the field's size (text columns).
  int Offset = 0;
  std::uint32_t DataBytes = 0;
  std::size_t FieldSize = 0;
  bool AutoInc = false;
  bool Touched = false;  // a direct write has marked the field modified
};

TColumnPlan PlanColumn(TField& field, const TzamCommon& storage);

// The null flag and value of the column in `rec` (the record the table's
// reads go to).
void WritePlannedColumn(TWriter& writer, const TColumnPlan& plan, const TzamCommon& storage, const TzamRecord* rec);

// Reads the column into `rec` (the record the table's writes go to).
void ReadPlannedColumn(TReader& reader, TColumnPlan& plan, TzamCommon& storage, PzamRecord rec, int layoutVersion,
                       std::int32_t& autoIncLast);

// True when every plan is of a loaded column of a direct form.
bool AllDirect(const std::vector<TColumnPlan>& plans);
// Reads a row's columns, all of direct forms (AllDirect), into `rec` as
// ReadPlannedColumn reads each: in one loop, without a call per column.
void ReadPlannedRow(TReader& reader, std::vector<TColumnPlan>& plans, TzamCommon& storage, PzamRecord rec,
                    int layoutVersion, std::int32_t& autoIncLast);

}  // namespace zam

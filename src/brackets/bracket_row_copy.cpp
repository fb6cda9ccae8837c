#include "brackets/bracket_row_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "brackets/bracket_tables.h"
#include "dataset/bcd_fields.h"
#include "dataset/datetime_fields.h"
#include "dataset/numeric_fields.h"
#include "dataset/string_fields.h"
#include "db/ado_query.h"
#include "db/sqlite_insert.h"
#include "memtable/mem_table.h"

namespace zam {
namespace {

// Amounts below this many ten-thousandths are stored from the count alone
// (BcdSqlValue's first case).
constexpr std::int64_t kPlainCountLimit = 1000000000000000;

std::size_t TextLimit(int size) { return size > 0 ? static_cast<std::size_t>(size) : 0; }

template <typename T>
bool IsA(const TField& field) {
  return typeid(field) == typeid(T);
}

// No range of the field's own: the type's range is checked, and a value of
// the same type is always inside it.
bool HasNoOwnRange(TField& field) {
  if (auto* integer = dynamic_cast<TIntegerField*>(&field)) return integer->MinValue() == 0 && integer->MaxValue() == 0;
  if (auto* real = dynamic_cast<TFloatField*>(&field)) return real->MinValue() == 0 && real->MaxValue() == 0;
  if (auto* bcd = dynamic_cast<TBCDField*>(&field)) return bcd->MinValue() == 0 && bcd->MaxValue() == 0;
  return true;
}

bool NoRowEvents(const TDataSet& query) {
  return !query.BeforeInsert && !query.AfterInsert && !query.BeforeScroll && !query.AfterScroll && !query.OnNewRecord &&
         !query.BeforePost && !query.AfterPost && !query.OnPostError;
}

// The ftDateTime native value that SetAsDateTime(value) stores; false when
// it raises.
bool DateTimeNative(double value, std::string& native) {
  std::int32_t day = 0, ms = 0;
  if (!SplitDateTime(value, day, ms)) return false;
  const double stored = static_cast<double>(day) * static_cast<double>(kMSecsPerDay) + ms;
  native.assign(reinterpret_cast<const char*>(&stored), sizeof stored);
  return true;
}

// What field.GetDataBytes(&value, sizeof value) gives, from the value that
// GetData gave: a slot of the value's size is copied as a whole.
template <typename T>
bool NativeAs(const TzamFieldRead& read, T& value) {
  if (!read.present) return false;
  if (read.value.Size >= sizeof value) {
    std::memcpy(&value, read.value.Data, sizeof value);
  } else {
    value = T{};
    if (read.value.Size != 0) std::memcpy(&value, read.value.Data, read.value.Size);
  }
  return true;
}

}  // namespace

TBracketRowCopy::TBracketRowCopy(bool direct) : FDirectAllowed(direct) {}

TBracketRowCopy::~TBracketRowCopy() = default;

void TBracketRowCopy::Insert(TzamMemTable& source, TADOQuery& query, double now) {
  if (FSource != &source || FQuery != &query || FTargets.size() != static_cast<std::size_t>(source.FieldCount())) {
    FPlanned = false;
    FInsert.reset();
  }
  if (FInsert && query.State() == dsBrowse && InsertDirect(source, now)) {
    ++FDirectRows;
    return;
  }
  InsertThroughFields(source, query, now);
  FQuery = &query;
  if (!FPlanned) {
    // After a first row through the fields: every field was found and the
    // insert compiles.
    FPlanned = true;
    if (FDirectAllowed) PlanDirect(source, query);
  }
}

void TBracketRowCopy::InsertThroughFields(TzamMemTable& source, TADOQuery& query, double now) {
  query.Append();
  const int fieldCount = source.FieldCount();
  // The query's fields by name, looked up in the same order and at the same
  // point as row by row (so a missing one fails the first row), then kept:
  // neither dataset changes its fields while the rows go in.
  if (FSource != &source || FTargets.size() != static_cast<std::size_t>(fieldCount)) {
    FTargets.clear();
    FBuildTime = nullptr;
    for (int i = 0; i < fieldCount; ++i) FTargets.push_back(&query.FieldByName(source.Fields(i).FieldName()));
    FBuildTime = &query.FieldByName(kBuildTimeField);
    FSource = &source;
  }
  for (int i = 0; i < fieldCount; ++i) {
    // A null value clears the query field.
    FTargets[static_cast<std::size_t>(i)]->SetAsVariant(source.Fields(i).AsVariant());
  }
  // After the copy, so that a BUILD_TIME carried by the data file is replaced.
  FBuildTime->SetAsDateTime(now);
  query.Post();
}

void TBracketRowCopy::PlanDirect(TzamMemTable& source, TADOQuery& query) {
  FColumns.clear();
  if (!query.Active() || query.State() != dsBrowse || !NoRowEvents(query)) return;
  if (!IsA<TDateTimeField>(*FBuildTime) || FBuildTime->FieldKind() != fkData || FBuildTime->OnChange) return;
  // Nothing else is set on a new row.
  for (int i = 0; i < query.FieldCount(); ++i) {
    if (!query.Fields(i).DefaultExpression().empty()) return;
  }
  // The statement's columns: every target and BUILD_TIME, in the query's
  // column order (as the post sets them).
  std::vector<int> statementColumns{FBuildTime->FieldNo() - 1};
  for (TField* target : FTargets) {
    if (target == FBuildTime) continue;
    if (target->FieldKind() != fkData || target->OnChange || target->FieldNo() < 1) return;
    statementColumns.push_back(target->FieldNo() - 1);
  }
  std::sort(statementColumns.begin(), statementColumns.end());
  // Two fields into one column: the later wins, row by row.
  if (std::adjacent_find(statementColumns.begin(), statementColumns.end()) != statementColumns.end()) return;
  const auto parameterOf = [&statementColumns](const TField& target) {
    return static_cast<int>(std::lower_bound(statementColumns.begin(), statementColumns.end(), target.FieldNo() - 1) -
                            statementColumns.begin());
  };

  std::vector<Column> columns(FTargets.size());
  for (std::size_t i = 0; i < FTargets.size(); ++i) {
    Column& column = columns[i];
    TField& from = source.Fields(static_cast<int>(i));
    TField& to = *FTargets[i];
    if (from.FieldKind() != fkData || typeid(from) != typeid(to) || from.DataType() != to.DataType() ||
        !HasNoOwnRange(to)) {
      return;
    }
    if (IsA<TIntegerField>(to) && to.DataType() == ftInteger) {
      column.kind = Kind::Integer;
    } else if (IsA<TSmallintField>(to)) {
      column.kind = Kind::Smallint;
    } else if (IsA<TFloatField>(to)) {
      column.kind = Kind::Float;
    } else if (IsA<TBCDField>(to) && to.Size() == 4) {
      column.kind = Kind::Currency;
    } else if (IsA<TWideStringField>(to)) {
      column.kind = Kind::WideText;
      column.wideLimit = std::min(TextLimit(from.Size()), TextLimit(to.Size()));
    } else if (IsA<TDateTimeField>(to) && to.DataType() == ftDateTime) {
      column.kind = Kind::DateTime;
    } else {
      return;
    }
    column.source = &from;
    if (&to == FBuildTime) {
      column.parameter = -1;
    } else {
      column.parameter = parameterOf(to);
      column.required = to.Required() && !to.ReadOnly();
    }
  }
  try {
    FInsert = query.PrepareSqliteInsert(statementColumns);
  } catch (const EDatabaseError&) {
    FInsert.reset();
  }
  if (!FInsert) return;
  FColumns = std::move(columns);
  FReads.assign(FColumns.size(), TzamFieldRead{});
  for (std::size_t i = 0; i < FColumns.size(); ++i) FReads[i].field = FColumns[i].source;
  FStampValid = false;
  FBuildTimeParameter = parameterOf(*FBuildTime);
}

bool TBracketRowCopy::BindNull(const Column& column) {
  if (column.required) return false;
  return column.parameter < 0 || FInsert->BindNull(column.parameter);
}

bool TBracketRowCopy::BindValue(Column& column, const TzamFieldRead& read) {
  TSqliteInsert& insert = *FInsert;
  const int parameter = column.parameter;
  switch (column.kind) {
    case Kind::Integer: {
      std::int32_t v;
      if (!NativeAs(read, v)) return BindNull(column);
      return parameter < 0 || insert.BindInteger(parameter, v);
    }
    case Kind::Smallint: {
      std::int16_t v;
      if (!NativeAs(read, v)) return BindNull(column);
      return parameter < 0 || insert.BindInteger(parameter, v);
    }
    case Kind::Float: {
      double v;
      if (!NativeAs(read, v)) return BindNull(column);
      if (std::isnan(v)) return false;
      return parameter < 0 || insert.BindReal(parameter, v);
    }
    case Kind::Currency: {
      TBcd bcd;
      if (!NativeAs(read, bcd)) return BindNull(column);
      std::int64_t count = 0;
      if (!BcdToScaledInt64(bcd, 4, count)) return false;
      if (parameter < 0) return true;
      if (count > -kPlainCountLimit && count < kPlainCountLimit) {
        const std::int64_t whole = count / 10000;
        if (whole * 10000 == count) return insert.BindInteger(parameter, whole);
        return insert.BindReal(parameter, static_cast<double>(count) / 10000.0);
      }
      const TBcd stored = BcdFromScaledInt64(count, 4);
      column.native.assign(reinterpret_cast<const char*>(&stored), sizeof stored);
      return SqlValueFromNative(ftBCD, &column.native, column.value) && insert.Bind(parameter, column.value);
    }
    case Kind::WideText: {
      if (!read.present) return BindNull(column);
      const std::size_t units = std::min(std::size_t{read.value.Size} / 2, column.wideLimit);
      TSqlValue& value = column.value;
      value.bytes.clear();
      if (units != 0) value.bytes.assign(reinterpret_cast<const char*>(read.value.Data), units * 2);
      WideSqlText(value);
      return parameter < 0 || insert.Bind(parameter, value);
    }
    case Kind::DateTime: {
      // The field's AsDateTime, stored as SetAsDateTime stores it. Rows
      // mostly repeat the last row's value (a build time): its checks and
      // its text are kept.
      double native;
      if (!NativeAs(read, native)) return BindNull(column);
      if (!column.lastValid || std::memcmp(&native, &column.lastNative, sizeof native) != 0) {
        column.lastValid = false;
        std::int32_t day = kDateDelta, ms = 0;
        SplitNativeDateTime(native, day, ms);
        if (!DateTimeNative(JoinDateTime(day, ms), column.native)) return false;
        if (parameter >= 0 && !SqlValueFromNative(ftDateTime, &column.native, column.value)) return false;
        column.lastNative = native;
        column.lastValid = true;
      }
      return parameter < 0 || insert.Bind(parameter, column.value);
    }
  }
  return false;
}

bool TBracketRowCopy::InsertDirect(TzamMemTable& source, double now) {
  source.ReadFields(FReads);
  // Each parameter bound once per row; a value that must go through the
  // fields stops the row before the statement runs.
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    if (!BindValue(FColumns[i], FReads[i])) return false;
  }
  // Rows inserted within the same millisecond share the stamp's text.
  if (!FStampValid || now != FStamp) {
    FStampValid = false;
    if (!DateTimeNative(now, FNative) || !SqlValueFromNative(ftDateTime, &FNative, FBuildTimeValue)) return false;
    FStamp = now;
    FStampValid = true;
  }
  if (!FInsert->Bind(FBuildTimeParameter, FBuildTimeValue)) return false;
  FInsert->Exec();
  return true;
}

}  // namespace zam

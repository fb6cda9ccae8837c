#pragma once
// The rows of one table going into the database, one Insert per row of the
// in-memory table: the update's inner loop.
//
// Every row means: append a row to the open query, copy every field of the
// source's current row into the query field of the same name (without
// regard to case; AsVariant into SetAsVariant), stamp BUILD_TIME with `now`
// and post. The query's fields are looked up for the first row and kept
// for the following ones: use one object per source table and query.
//
// On an SQLite connection the rows after the first go straight from the
// source's native values to a prepared insert on the SQLite handle,
// without the query's fields, when every column is one whose copy and
// stored form are known here (the same field class on both sides, the
// integer, float, currency, wide text and date-time classes, no range of
// their own, no events): the statement and the stored values are those
// that posting through the fields gives. A row that would fail there (a
// null in a required column, an amount out of range, a NaN, a date out of
// range) goes through the fields instead, which raise the error they
// always raise; so does every row when the table has another column.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/column_values.h"
#include "memtable/mem_table.h"

namespace zam {

class TADOQuery;
class TField;
class TSqliteInsert;

class TBracketRowCopy {
 public:
  // `direct` false: every row through the query's fields, as on the other
  // connections.
  explicit TBracketRowCopy(bool direct = true);
  ~TBracketRowCopy();
  TBracketRowCopy(const TBracketRowCopy&) = delete;
  TBracketRowCopy& operator=(const TBracketRowCopy&) = delete;

  void Insert(TzamMemTable& source, TADOQuery& query, double now);
  // The rows that went straight to the insert so far.
  std::size_t DirectRows() const { return FDirectRows; }

 private:
  // How a column's value is copied and bound.
  enum class Kind : char { Integer, Smallint, Float, Currency, WideText, DateTime };
  struct Column {
    TField* source = nullptr;
    Kind kind = Kind::Integer;
    int parameter = -1;         // -1: replaced by BUILD_TIME, only checked
    bool required = false;      // a null fails the post
    std::size_t wideLimit = 0;  // WideText: code units kept
    std::string native;         // conversion buffer
    TSqlValue value;            // a bound text's value, kept until the statement runs
    // DateTime: the last native value that passed, whose text `value` holds.
    bool lastValid = false;
    double lastNative = 0;
  };

  void InsertThroughFields(TzamMemTable& source, TADOQuery& query, double now);
  void PlanDirect(TzamMemTable& source, TADOQuery& query);
  // False when the row must go through the fields.
  bool InsertDirect(TzamMemTable& source, double now);
  // Binds the column's value from the source row (BUILD_TIME's column: only
  // checks it); false when the row must go through the fields.
  bool BindValue(Column& column, const TzamFieldRead& read);
  bool BindNull(const Column& column);

  bool FDirectAllowed;
  const TzamMemTable* FSource = nullptr;
  const TADOQuery* FQuery = nullptr;
  std::vector<TField*> FTargets;
  TField* FBuildTime = nullptr;

  bool FPlanned = false;
  std::unique_ptr<TSqliteInsert> FInsert;  // null: no direct path
  std::vector<Column> FColumns;
  std::vector<TzamFieldRead> FReads;  // per column: the source row's values
  int FBuildTimeParameter = 0;
  TSqlValue FBuildTimeValue;
  std::string FNative;  // BUILD_TIME's native value
  double FStamp = 0;    // the `now` whose text BUILD_TIME's parameter holds
  bool FStampValid = false;
  std::size_t FDirectRows = 0;
};

}  // namespace zam

/*
 * Builds a SQLite database holding five bracket tables for one year. BracketTableRows turns that
 * year's facts into tables of column names and cell values. CreateBracketDatabase removes old
 * files and then, in one transaction, runs the embedded schema and inserts every table's rows,
 * each row stamped with a build time and, when the stamp has one, a memo. If anything throws, the
 * partial files are removed again. The handles sit in unique_ptr deleters so they are released on
 * every exit, and each failure becomes an EDemoError carrying SQLite's message.
 */
#include "demo/demo_db.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

#include "demo/demo_error.h"
#include "demo/embedded_text.h"

namespace zam::demo {
namespace {

// Deleters that let unique_ptr close the database and finalize statements on any exit path.
struct CloseDatabase {
  void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// A null handle means open could not even allocate one, so there is no database message to read.
[[noreturn]] void Fail(sqlite3* db, const std::string& doing) {
  throw EDemoError(doing + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, "SQL failed");
}

// Converts a fixed-point Millionths value to a double by dividing by kOne.
double Rate(Millionths value) { return static_cast<double>(value) / static_cast<double>(kOne); }

// A grade without an upper bound yields a default CellValue, which Bind writes as NULL unless it
// holds an integer, a double or a string.
CellValue Upper(const Grade& g) {
  if (g.to) return CellValue(*g.to);
  return CellValue();
}

// One row per grade with six values in column order; this builds both labour tables, from
// different grade lists but the same rates.
TableRows LabourRows(std::string table, const std::vector<Grade>& grades, const Rates& r) {
  TableRows t{std::move(table), {"GRADE", "SAL_FROM", "SAL_TO", "INS_AMT", "EMP_AMT", "COMP_AMT"}, {}};
  for (const Grade& g : grades) {
    t.rows.push_back({std::int64_t{g.number}, g.from, Upper(g), g.amount, LabourEmployeeAmount(g.amount, r),
                      LabourEmployerAmount(g.amount, r)});
  }
  return t;
}

// The loop adds kMaxCountedDependants + 1 employee amounts, so a row matches the four EMP_AMT
// columns only while that constant is 3.
TableRows HealthRows(const std::vector<Grade>& grades, const Rates& r) {
  TableRows t{"PER_HEALTHAMT",
              {"GRADE", "SAL_FROM", "SAL_TO", "INS_AMT", "EMP_AMT0", "EMP_AMT1", "EMP_AMT2", "EMP_AMT3", "COMP_AMT"},
              {}};
  for (const Grade& g : grades) {
    std::vector<CellValue> row{std::int64_t{g.number}, g.from, Upper(g), g.amount};
    for (int d = 0; d <= kMaxCountedDependants; ++d) row.emplace_back(HealthEmployeeAmount(g.amount, r, d));
    row.emplace_back(HealthEmployerAmount(g.amount, r));
    t.rows.push_back(std::move(row));
  }
  return t;
}

// Writes grades × (kMaxCountedDependants + 1) rows; PERSONS is 1 + d, so d = 2 gives 3.
TableRows HealthByDependantsRows(const std::vector<Grade>& grades, const Rates& r) {
  TableRows t{"PER_HEALTHAMT2", {"GRADE", "DEP_CNT", "INS_AMT", "PERSONS", "EMP_AMT", "COMP_AMT", "PREM_RATE"}, {}};
  for (const Grade& g : grades) {
    for (int d = 0; d <= kMaxCountedDependants; ++d) {
      t.rows.push_back({std::int64_t{g.number}, std::int64_t{d}, g.amount, std::int64_t{1 + d},
                        HealthEmployeeAmount(g.amount, r, d), HealthEmployerAmount(g.amount, r), Rate(r.premium)});
    }
  }
  return t;
}

TableRows PensionRows(const std::vector<Grade>& grades, const Rates& r) {
  TableRows t{"PER_PENSION", {"GRADE", "SAL_FROM", "SAL_TO", "PEN_WAGE", "COMP_RATE", "COMP_AMT"}, {}};
  // Stays in millionths until Rate converts it, with integer division truncating, and is computed
  // once for all rows.
  const double rate = Rate(r.premium * r.employerShare / kOne);
  for (const Grade& g : grades) {
    t.rows.push_back({std::int64_t{g.number}, g.from, Upper(g), g.amount, rate, PensionEmployerAmount(g.amount, r)});
  }
  return t;
}

// Text is bound with SQLITE_TRANSIENT, so SQLite copies it and the caller's string may change
// afterwards.
void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const CellValue& value) {
  int rc = SQLITE_OK;
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  } else {
    rc = sqlite3_bind_null(stmt, index);
  }
  if (rc != SQLITE_OK) Fail(db, "Cannot bind a value");
}

// The columns are the table's own, then MEMO only when the memo is non-empty, then always the
// build time; for example, a labour table gets 6 + 2 = 8 placeholders with a memo and 7 without.
// Values are bound in that same order.
void InsertRows(sqlite3* db, const TableRows& t, const RowStamp& stamp) {
  std::vector<std::string> columns = t.columns;
  if (!stamp.memo.empty()) columns.emplace_back(kMemoColumn);
  columns.emplace_back(kBuildTimeColumn);
  std::string sql = "INSERT INTO " + t.table + " (";
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    sql += (i ? ", " : "") + columns[i];
    marks += i ? ", ?" : "?";
  }
  sql += ") VALUES (" + marks + ")";

  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) Fail(db, "Cannot prepare " + sql);
  const Statement stmt(raw);
  for (const std::vector<CellValue>& row : t.rows) {
    // Resetting at the top of each pass clears the previous row's step before new values replace
    // the old bindings.
    sqlite3_reset(raw);
    int index = 1;
    for (const CellValue& v : row) Bind(db, raw, index++, v);
    if (!stamp.memo.empty()) Bind(db, raw, index++, stamp.memo);
    Bind(db, raw, index, stamp.buildTime);
    if (sqlite3_step(raw) != SQLITE_DONE) Fail(db, "Cannot insert into " + t.table);
  }
}

// Removes the database file and its rollback journal, ignoring any that are missing.
void RemoveDatabaseFiles(const std::filesystem::path& path) noexcept {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::path journal = path;
  journal += "-journal";
  std::filesystem::remove(journal, ec);
}

// db takes ownership even when open fails, so a handle returned with an error is still closed; a
// throw before COMMIT closes the database with its transaction still open.
void FillDatabase(const std::filesystem::path& path, int year, const RowStamp& stamp) {
  const YearFacts& facts = FactsForYear(year);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const Database db(raw);
  if (rc != SQLITE_OK) Fail(raw, "Cannot create \"" + path.string() + "\"");
  Exec(raw, "BEGIN");
  Exec(raw, std::string(EmbeddedText("schema.sql")));
  for (const TableRows& t : BracketTableRows(facts)) InsertRows(raw, t, stamp);
  Exec(raw, "COMMIT");
}

}  // namespace

// For example, "PER_PENSION" becomes "mtPER_PENSION".
std::string DataFileName(std::string_view table) { return "mt" + std::string(table); }

// Five tables in a fixed order; PER_HEALTHAMT and PER_HEALTHAMT2 both come from the health grades.
std::vector<TableRows> BracketTableRows(const YearFacts& facts) {
  std::vector<TableRows> tables;
  tables.push_back(LabourRows("PER_LABORAMT", facts.labour, facts.labourRates));
  tables.push_back(LabourRows("PER_LABORAMT2", facts.labourPartTime, facts.labourRates));
  tables.push_back(HealthRows(facts.health, facts.healthRates));
  tables.push_back(HealthByDependantsRows(facts.health, facts.healthRates));
  tables.push_back(PensionRows(facts.pension, facts.pensionRates));
  return tables;
}

// Only year 110 gets a memo; any other year gets an empty memo, so InsertRows leaves the MEMO
// column out.
RowStamp DefaultStamp(int year) {
  if (year == 110) return {"2021-01-04 09:00:00.000", "110年度"};
  return {"2021-12-27 09:00:00.000", ""};
}

void CreateBracketDatabase(const std::filesystem::path& path, int year) {
  CreateBracketDatabase(path, year, DefaultStamp(year));
}

void CreateBracketDatabase(const std::filesystem::path& path, int year, const RowStamp& stamp) {
  // Called only for its check, so an unknown year throws before the old files are deleted.
  FactsForYear(year);  // an unknown year fails before any file is touched
  RemoveDatabaseFiles(path);
  // Any failure removes the partly written files and rethrows the same exception.
  try {
    FillDatabase(path, year, stamp);
  } catch (...) {
    RemoveDatabaseFiles(path);
    throw;
  }
}

}  // namespace zam::demo

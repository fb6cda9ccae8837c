/*
 * Tests CreateBracketDatabase and BracketTableRows by building databases in a temporary directory
 * and reading them back with SQL. In Query results every value is text and NULL reads as "<null>".
 * A parameterised fixture builds one database per year case before each test. Those tests compare
 * the tables and declared columns with kExpectedColumns, then check row counts, stamps, the rows
 * at one insured amount, and MEMO's default. Separate tests cover replacing an existing file,
 * failures that leave no file, and the shape of BracketTableRows' output.
 */
#include "demo/demo_db.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "demo/demo_error.h"
#include "sqlite_reader.h"
#include "temp_dir.h"

namespace zam::demo {
namespace {

using testing::Query;
using testing::QueryOne;
using testing::Rows;
using testing::TempDir;

// The column types as the payroll program declares them (name, type, not null).
const std::map<std::string, Rows> kExpectedColumns = {
    {"PER_LABORAMT",
     {{"GRADE", "SHORT", "1"},
      {"SAL_FROM", "CURRENCY", "1"},
      {"SAL_TO", "CURRENCY", "0"},
      {"INS_AMT", "CURRENCY", "1"},
      {"EMP_AMT", "CURRENCY", "1"},
      {"COMP_AMT", "CURRENCY", "1"},
      {"MEMO", "TEXT(40)", "0"},
      {"BUILD_TIME", "DATETIME", "0"}}},
    {"PER_LABORAMT2",
     {{"GRADE", "SHORT", "1"},
      {"SAL_FROM", "CURRENCY", "1"},
      {"SAL_TO", "CURRENCY", "0"},
      {"INS_AMT", "CURRENCY", "1"},
      {"EMP_AMT", "CURRENCY", "1"},
      {"COMP_AMT", "CURRENCY", "1"},
      {"MEMO", "TEXT(40)", "0"},
      {"BUILD_TIME", "DATETIME", "0"}}},
    {"PER_HEALTHAMT",
     {{"GRADE", "SHORT", "1"},
      {"SAL_FROM", "CURRENCY", "1"},
      {"SAL_TO", "CURRENCY", "0"},
      {"INS_AMT", "CURRENCY", "1"},
      {"EMP_AMT0", "CURRENCY", "1"},
      {"EMP_AMT1", "CURRENCY", "1"},
      {"EMP_AMT2", "CURRENCY", "1"},
      {"EMP_AMT3", "CURRENCY", "1"},
      {"COMP_AMT", "CURRENCY", "1"},
      {"MEMO", "TEXT(40)", "0"},
      {"BUILD_TIME", "DATETIME", "0"}}},
    {"PER_HEALTHAMT2",
     {{"GRADE", "SHORT", "1"},
      {"DEP_CNT", "SHORT", "1"},
      {"INS_AMT", "CURRENCY", "1"},
      {"PERSONS", "SHORT", "1"},
      {"EMP_AMT", "CURRENCY", "1"},
      {"COMP_AMT", "CURRENCY", "1"},
      {"PREM_RATE", "DOUBLE", "1"},
      {"MEMO", "TEXT(40)", "0"},
      {"BUILD_TIME", "DATETIME", "0"}}},
    {"PER_PENSION",
     {{"GRADE", "SHORT", "1"},
      {"SAL_FROM", "CURRENCY", "1"},
      {"SAL_TO", "CURRENCY", "0"},
      {"PEN_WAGE", "CURRENCY", "1"},
      {"COMP_RATE", "DOUBLE", "1"},
      {"COMP_AMT", "CURRENCY", "1"},
      {"MEMO", "TEXT(40)", "0"},
      {"BUILD_TIME", "DATETIME", "0"}}},
};

// rows holds the expected count per table. buildTime and memo are the stamp every row should carry
// under DefaultStamp for that year.
struct YearCase {
  int year;
  int rows[5];  // per table, in kBracketTables order
  const char* buildTime;
  const char* memo;
};

// gtest uses this to show a case as "year 110" in failure messages instead of dumping its bytes.
void PrintTo(const YearCase& c, std::ostream* os) { *os << "year " << c.year; }

// Each test gets its own TempDir and a freshly built database, so tests never see one another's
// writes.
class BracketDatabase : public ::testing::TestWithParam<YearCase> {
 protected:
  void SetUp() override { CreateBracketDatabase(file(), GetParam().year); }
  std::filesystem::path file() const { return dir_.path() / "payroll.mdb"; }
  TempDir dir_;
};

TEST_P(BracketDatabase, HoldsTheFiveTablesWithTheirDeclaredColumns) {
  // sqlite_master is sorted by name here, which is why this order differs from kBracketTables.
  EXPECT_EQ(Query(file(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (Rows{{"PER_HEALTHAMT"}, {"PER_HEALTHAMT2"}, {"PER_LABORAMT"}, {"PER_LABORAMT2"}, {"PER_PENSION"}}));
  for (std::string_view table : kBracketTables) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Query(file(), "SELECT name, type, \"notnull\" FROM pragma_table_info('" + std::string(table) + "')"),
              kExpectedColumns.at(std::string(table)));
  }
}

TEST_P(BracketDatabase, RowCountsAndStamps) {
  const YearCase& c = GetParam();
  for (std::size_t i = 0; i < kBracketTables.size(); ++i) {
    const std::string table(kBracketTables[i]);
    SCOPED_TRACE(table);
    EXPECT_EQ(QueryOne(file(), "SELECT count(*) FROM " + table), std::to_string(c.rows[i]));
    // DISTINCT returns a single row only when every row of the table carries the same BUILD_TIME
    // and MEMO.
    EXPECT_EQ(Query(file(), "SELECT DISTINCT BUILD_TIME, MEMO FROM " + table), (Rows{{c.buildTime, c.memo}}));
    // Exactly one open-ended top grade in the range tables.
    if (table != "PER_HEALTHAMT2") {
      // group_concat of the open grades equals max(GRADE) only when exactly the top grade is open;
      // two open grades would give text such as "14,15". PER_HEALTHAMT2 is skipped because it has
      // no SAL_TO.
      EXPECT_EQ(QueryOne(file(), "SELECT group_concat(GRADE) FROM " + table + " WHERE SAL_TO IS NULL"),
                QueryOne(file(), "SELECT max(GRADE) FROM " + table));
    }
  }
}

// The rows every table holds for the insured amount 45,800, as the payroll
// program reads them.
TEST_P(BracketDatabase, RowsAt45800) {
  // Only the labour rows differ between the two years; the health and pension rows at this amount
  // are the same in both.
  const bool y110 = GetParam().year == 110;
  EXPECT_EQ(Query(file(), "SELECT SAL_TO, EMP_AMT, COMP_AMT FROM PER_LABORAMT WHERE INS_AMT = 45800"),
            (y110 ? Rows{{"<null>", "1008", "3527"}} : Rows{{"<null>", "1053", "3687"}}));
  EXPECT_EQ(Query(file(),
                  "SELECT SAL_FROM, SAL_TO, EMP_AMT0, EMP_AMT1, EMP_AMT2, EMP_AMT3, COMP_AMT "
                  "FROM PER_HEALTHAMT WHERE INS_AMT = 45800"),
            (Rows{{"43901", "45800", "710", "1420", "2130", "2840", "2245"}}));
  // PER_HEALTHAMT2 holds one row per grade and dependant count 0 to 3. PERSONS is DEP_CNT + 1, and
  // EMP_AMT repeats EMP_AMT0 through EMP_AMT3 of PER_HEALTHAMT.
  EXPECT_EQ(Query(file(),
                  "SELECT DEP_CNT, PERSONS, EMP_AMT, COMP_AMT, PREM_RATE FROM PER_HEALTHAMT2 "
                  "WHERE INS_AMT = 45800 ORDER BY DEP_CNT"),
            (Rows{{"0", "1", "710", "2245", "0.0517"},
                  {"1", "2", "1420", "2245", "0.0517"},
                  {"2", "3", "2130", "2245", "0.0517"},
                  {"3", "4", "2840", "2245", "0.0517"}}));
  EXPECT_EQ(Query(file(), "SELECT COMP_RATE, COMP_AMT FROM PER_PENSION WHERE PEN_WAGE = 45800"),
            (Rows{{"0.06", "2748"}}));
  // Stored as integers and reals, not text, so numeric comparisons work.
  EXPECT_EQ(Query(file(), "SELECT DISTINCT typeof(PEN_WAGE), typeof(COMP_RATE), typeof(BUILD_TIME) FROM PER_PENSION"),
            (Rows{{"integer", "real", "text"}}));
}

// Columns a data file does not carry take the database's default.
TEST_P(BracketDatabase, MemoDefaultsToEmptyText) {
  // Write through a separate connection, as the update would.
  sqlite3* db = nullptr;
  // The INSERT names neither MEMO nor BUILD_TIME. MEMO then reads '' from its DEFAULT, and
  // BUILD_TIME, which has no default, stays NULL.
  ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "DELETE FROM PER_PENSION; INSERT INTO PER_PENSION "
                         "(GRADE, SAL_FROM, PEN_WAGE, COMP_RATE, COMP_AMT) VALUES (1, 1, 1500, 0.06, 90)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(Query(file(), "SELECT MEMO, BUILD_TIME FROM PER_PENSION"), (Rows{{"", "<null>"}}));
}

// Four rows per health grade explain the PER_HEALTHAMT2 counts: 51 × 4 = 204 and 50 × 4 = 200. The
// name generator gives test names such as Year110.
INSTANTIATE_TEST_SUITE_P(Years, BracketDatabase,
                         ::testing::Values(YearCase{110, {15, 12, 51, 204, 61}, "2021-01-04 09:00:00.000", "110年度"},
                                           YearCase{111, {14, 13, 50, 200, 61}, "2021-12-27 09:00:00.000", ""}),
                         [](const auto& param_info) { return "Year" + std::to_string(param_info.param.year); });

// The first call overwrites a non-database file. The second, for year 110, leaves 15 rows rather
// than 15 + 14, so the file is replaced and not added to.
TEST(CreateBracketDatabase, ReplacesAnExistingFile) {
  TempDir dir;
  const auto file = dir.path() / "QUILLBANK.mdb";
  std::ofstream(file) << "not a database";
  CreateBracketDatabase(file, 111, {"2022-01-01 00:00:00.000", "x"});
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM PER_LABORAMT WHERE MEMO = 'x'"), "14");
  CreateBracketDatabase(file, 110);
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM PER_LABORAMT"), "15");
}

TEST(CreateBracketDatabase, FailureLeavesNoFile) {
  TempDir dir;
  const auto file = dir.path() / "a.db";
  std::ofstream(file) << "keep";
  // Year 109 is rejected before the path is touched, so the existing file with "keep" survives.
  EXPECT_THROW(CreateBracketDatabase(file, 109), EDemoError);
  EXPECT_TRUE(std::filesystem::exists(file));  // an unknown year fails before touching anything
  // The parent directory does not exist, so creation fails, and the directory is not created
  // either.
  EXPECT_THROW(CreateBracketDatabase(dir.path() / "missing" / "b.db", 111), EDemoError);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(BracketTableRows, ColumnsMatchRowsAndLeaveOutMemoAndBuildTime) {
  for (int year : {110, 111}) {
    const auto tables = BracketTableRows(FactsForYear(year));
    ASSERT_EQ(tables.size(), kBracketTables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
      EXPECT_EQ(tables[i].table, kBracketTables[i]);
      const Rows& declared = kExpectedColumns.at(tables[i].table);
      // The + 2 accounts for MEMO and BUILD_TIME, the last two declared columns, which
      // BracketTableRows leaves out. The remaining names must match the declared order exactly.
      ASSERT_EQ(tables[i].columns.size() + 2, declared.size());
      for (std::size_t c = 0; c < tables[i].columns.size(); ++c) EXPECT_EQ(tables[i].columns[c], declared[c][0]);
      for (const auto& row : tables[i].rows) EXPECT_EQ(row.size(), tables[i].columns.size());
    }
  }
  // The data file name is "mt" prefixed to the table name, with no extension.
  EXPECT_EQ(DataFileName("PER_HEALTHAMT2"), "mtPER_HEALTHAMT2");
}

}  // namespace
}  // namespace zam::demo

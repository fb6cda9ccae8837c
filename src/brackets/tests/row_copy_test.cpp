// The update's row copy on SQLite: the rows that go straight from the
// table's native values to the insert against the same rows through the
// query's fields, on real SQLite files, compared value by value (storage
// class and exact bytes), failures included.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bracket_test_support.h"
#include "brackets/bracket_row_copy.h"
#include "dataset/bcd.h"
#include "dataset/date_time.h"
#include "db/ado_connection.h"
#include "db/ado_query.h"
#include "db/payroll_connection.h"
#include "memtable/mem_table.h"
#include "platform/exceptions.h"
#include "tablefile/binary_stream_format.h"

namespace zam {
namespace {

// The columns of the bracket tables: every type they use, a date-time of
// their own, MEMO and BUILD_TIME.
constexpr char kCreate[] =
    "CREATE TABLE BRACKET (GRADE LONG NOT NULL, DEP_CNT SHORT, SAL_FROM CURRENCY NOT NULL, SAL_TO CURRENCY, "
    "RATE DOUBLE, NAME TEXT(6), STAMP DATETIME, MEMO TEXT(40) DEFAULT '', BUILD_TIME DATETIME)";

// A fixed stamp with milliseconds (2026-03-04 05:06:07.089).
double Stamp() { return JoinDateTime(EncodeDayNumber({2026, 3, 4}), EncodeTimeMs({5, 6, 7, 89})); }

double DateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  return JoinDateTime(EncodeDayNumber({y, mo, d}), EncodeTimeMs({h, mi, s, ms}));
}

std::string Hex(const void* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<const unsigned char*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Every value of the table in row id order: its storage class and its exact
// value (a double's bits, a text's bytes).
std::vector<std::vector<std::string>> ExactRows(const std::filesystem::path& db) {
  std::vector<std::vector<std::string>> rows;
  sqlite3* handle = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(handle, "SELECT * FROM BRACKET ORDER BY rowid", -1, &stmt, nullptr), SQLITE_OK);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL:
          row.push_back("null");
          break;
        case SQLITE_INTEGER:
          row.push_back("integer:" + std::to_string(sqlite3_column_int64(stmt, i)));
          break;
        case SQLITE_FLOAT: {
          const double d = sqlite3_column_double(stmt, i);
          row.push_back("real:" + Hex(&d, sizeof d));
          break;
        }
        default: {
          const char* kind = sqlite3_column_type(stmt, i) == SQLITE_TEXT ? "text:" : "blob:";
          const void* bytes = sqlite3_column_blob(stmt, i);
          row.push_back(kind + Hex(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
          break;
        }
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return rows;
}

void CreateDatabase(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
  sqlite3_close(handle);
}

// The table's columns as a data file has them (BUILD_TIME included, as the
// read tool saves it); NAME longer than in the database.
void DefineFields(TzamMemTable& table) {
  table.FieldDefs().Add("GRADE", ftInteger, 0);
  table.FieldDefs().Add("DEP_CNT", ftSmallint, 0);
  table.FieldDefs().Add("SAL_FROM", ftBCD, 4);
  table.FieldDefs().Add("SAL_TO", ftBCD, 4);
  table.FieldDefs().Add("RATE", ftFloat, 0);
  table.FieldDefs().Add("NAME", ftWideString, 10);  // the database keeps 6
  table.FieldDefs().Add("STAMP", ftDateTime, 0);
  table.FieldDefs().Add("MEMO", ftWideString, 40);
  table.FieldDefs().Add("BUILD_TIME", ftDateTime, 0);
}

// One row; a field left out is null.
struct Row {
  std::optional<std::int32_t> grade = 1;
  std::optional<std::int16_t> dep;
  std::optional<std::string> from = std::string("25000");  // decimal text
  std::optional<std::string> to;
  std::optional<double> rate;
  std::optional<std::u16string> name;
  std::optional<double> stamp;
  std::optional<std::u16string> memo;
  std::optional<double> buildTime;
  bool nativeStamps = false;  // stamp and buildTime are native values (milliseconds), not date-times
};

template <typename T>
void SetNative(TField& field, const std::optional<T>& value) {
  if (!value) return field.Clear();
  const std::string native(reinterpret_cast<const char*>(&*value), sizeof *value);
  field.SetData(&native);
}

void SetBcd(TField& field, const std::optional<std::string>& text) {
  TBcd bcd{};
  ASSERT_TRUE(!text || TryStrToBcd(*text, bcd)) << *text;
  SetNative(field, text ? std::optional<TBcd>(bcd) : std::nullopt);
}

void SetWide(TField& field, const std::optional<std::u16string>& text) {
  if (!text) return field.Clear();
  const std::string native(reinterpret_cast<const char*>(text->data()), text->size() * 2);
  field.SetData(&native);
}

void SetDateTime(TField& field, const std::optional<double>& value, bool native) {
  if (!value || native) return SetNative(field, value);
  field.SetAsDateTime(*value);
}

void Fill(TzamMemTable& table, const std::vector<Row>& rows) {
  DefineFields(table);
  table.Open();
  for (const Row& r : rows) {
    table.Append();
    SetNative(table.Fields(0), r.grade);
    SetNative(table.Fields(1), r.dep);
    SetBcd(table.Fields(2), r.from);
    SetBcd(table.Fields(3), r.to);
    SetNative(table.Fields(4), r.rate);
    SetWide(table.Fields(5), r.name);
    SetDateTime(table.Fields(6), r.stamp, r.nativeStamps);
    SetWide(table.Fields(7), r.memo);
    SetDateTime(table.Fields(8), r.buildTime, r.nativeStamps);
    table.Post();
  }
}

// What one way of copying left: the rows stored, the failure (empty when
// none), the row it failed on and the rows that went straight in.
struct Outcome {
  std::vector<std::vector<std::string>> rows;
  std::string error;
  int failedRow = -1;
  std::size_t directRows = 0;
};

class RowCopyTest : public ::testing::Test {
 protected:
  Outcome Copy(TzamMemTable& source, bool direct, const std::string& extraSql = "") {
    const std::filesystem::path db = dir_ / (direct ? "direct.db" : "fields.db");
    std::filesystem::remove(db);
    CreateDatabase(db, std::string(kCreate) + ";" + extraSql);
    Outcome outcome;
    {
      TADOConnection connection;
      connection.SetConnectionString(AnsiToWide(PayrollConnectionString(db.string(), kDefaultDatabasePassword)));
      connection.Open();
      TADOQuery query;
      query.SetConnection(&connection);
      query.SQL().Add("SELECT * FROM BRACKET");
      query.Open();
      TBracketRowCopy copy(direct);
      int row = 0;
      try {
        for (source.First(); !source.Eof(); source.Next(), ++row) copy.Insert(source, query, Stamp());
      } catch (const Exception& e) {
        outcome.error = std::string(e.ClassName()) + ": " + AnsiToUtf8(e.Message());
        outcome.failedRow = row;
      }
      outcome.directRows = copy.DirectRows();
    }
    outcome.rows = ExactRows(db);
    return outcome;
  }

  // Both ways on the same table: the same rows, the same failure.
  Outcome CopyBothWays(TzamMemTable& source, const std::string& extraSql = "") {
    const Outcome fields = Copy(source, false, extraSql);
    const Outcome direct = Copy(source, true, extraSql);
    EXPECT_EQ(fields.directRows, 0u);
    EXPECT_EQ(direct.error, fields.error);
    EXPECT_EQ(direct.failedRow, fields.failedRow);
    EXPECT_EQ(direct.rows.size(), fields.rows.size());
    for (std::size_t r = 0; r < std::min(direct.rows.size(), fields.rows.size()); ++r)
      EXPECT_EQ(direct.rows[r], fields.rows[r]) << "row " << r;
    return direct;
  }

  test::WorkDir dir_;
  TzamBinaryStreamFormat format_;
};

// Values at the edges of every type, nulls in every nullable column, Chinese
// text inside and outside code page 950 (surrogate pairs included), dates
// with milliseconds far before and after 1899-12-30.
std::vector<Row> EdgeRows() {
  std::vector<Row> rows;
  rows.push_back({});  // the first row always goes through the fields
  rows.push_back(
      {7, 3, "25200.5", "25299.9999", 0.0517, u"勞保級距", DateTime(2024, 2, 29, 23, 59, 59, 999), u"", 0.0});
  rows.push_back({-2147483647 - 1, -32768, "-922337203685477.5808", "922337203685477.5807", -0.0, u"한국어𠮷",
                  DateTime(1, 1, 1, 0, 0, 0, 1), u"健保 備註 €😀", DateTime(9999, 12, 31, 23, 59, 59, 999)});
  rows.push_back({2147483647, 32767, "99999999999.9999", "100000000000", std::numeric_limits<double>::infinity(),
                  u"abcdefghij", DateTime(1899, 12, 29, 6, 0, 0, 0), u"x", std::nullopt});
  rows.push_back({0, std::nullopt, "0.0001", "-0.0001", std::numeric_limits<double>::denorm_min(), std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt});
  rows.push_back({12, 0, "100000000000.0001", "-123456789012.3456", 1e308, std::u16string(u"a\0b", 3),
                  DateTime(1600, 2, 29, 12, 0, 0, 500), u"年資\U00020000加保", DateTime(2026, 1, 1, 0, 0, 0, 0)});
  rows.push_back({13, -1, "25000", std::nullopt, -std::numeric_limits<double>::infinity(), u"中", -693593.5, u"\xD800",
                  45000.123456789});
  return rows;
}

TEST_F(RowCopyTest, DirectRowsStoreWhatTheFieldsStore) {
  TzamMemTable table;
  table.SetDefaultFormat(&format_);
  Fill(table, EdgeRows());
  const Outcome direct = CopyBothWays(table);
  EXPECT_EQ(direct.error, "");
  EXPECT_EQ(direct.rows.size(), EdgeRows().size());
  EXPECT_EQ(direct.directRows, EdgeRows().size() - 1);
}

TEST_F(RowCopyTest, DataFileRowsThroughBothWaysAreTheSame) {
  const std::string file = (dir_ / "mtBRACKET").string();
  {
    TzamMemTable table;
    table.SetDefaultFormat(&format_);
    Fill(table, EdgeRows());
    table.SaveTableFile(Utf8ToAnsi(file));
  }
  TzamMemTable table;
  table.SetDefaultFormat(&format_);
  table.LoadTableFile(Utf8ToAnsi(file));
  table.Open();
  const Outcome direct = CopyBothWays(table);
  EXPECT_EQ(direct.error, "");
  EXPECT_EQ(direct.rows.size(), EdgeRows().size());
  EXPECT_EQ(direct.directRows, EdgeRows().size() - 1);
}

// Date-times repeated from row to row (the data files' build times), changed
// and repeated again, then one out of range after a run of the same one.
TEST_F(RowCopyTest, RepeatedDateTimesAsThroughTheFields) {
  const double a = DateTime(2026, 3, 4, 5, 6, 7, 89), b = DateTime(1899, 12, 30, 0, 0, 0, 1);
  const double far = DateTime(9999, 12, 31, 0, 0, 0, 0) + 1.0;
  struct Case {
    const char* name;
    std::vector<std::optional<double>> stamps;
    std::string error;
  };
  const Case cases[] = {
      {"runs of the same values", {a, a, a, b, b, std::nullopt, b, a, a}, ""},
      {"out of range after a run", {a, a, a, far, a}, "EDatabaseError: Invalid value for field 'STAMP'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < c.stamps.size(); ++i) {
      Row r;
      r.grade = static_cast<std::int32_t>(i);
      r.stamp = c.stamps[i];
      r.buildTime = c.stamps[i];
      rows.push_back(r);
    }
    TzamMemTable table;
    table.SetDefaultFormat(&format_);
    Fill(table, rows);
    EXPECT_EQ(CopyBothWays(table).error, c.error);
  }
}

// A row that would fail goes through the fields, which raise their own
// error; the rows before it are in. Odd values that do not fail are stored
// as the fields store them.
TEST_F(RowCopyTest, UnusualRowsGoAsThroughTheFields) {
  struct Case {
    const char* name;
    Row bad;
    std::string error;  // empty: no failure
    std::string extraSql;
  };
  Row nullGrade;
  nullGrade.grade = std::nullopt;
  Row nullAmount;
  nullAmount.from = std::nullopt;
  Row nanRate;
  nanRate.rate = std::numeric_limits<double>::quiet_NaN();
  Row farDate;
  farDate.stamp = DateTime(9999, 12, 31, 0, 0, 0, 0) + 1.0;
  Row yearZero;
  yearZero.stamp = DateTime(1, 1, 1, 0, 0, 0, 0) - 1.0;
  Row nanStamps;
  nanStamps.stamp = std::numeric_limits<double>::quiet_NaN();
  nanStamps.buildTime = std::numeric_limits<double>::quiet_NaN();
  nanStamps.nativeStamps = true;
  Row hugeStamps;
  hugeStamps.stamp = 1e300;
  hugeStamps.buildTime = -1e300;
  hugeStamps.nativeStamps = true;
  Row hugeAmount;
  hugeAmount.to = "922337203685477.5808";
  Row fivePlaces;
  fivePlaces.to = "1.00005";
  Row duplicate;
  duplicate.grade = 100;
  const Case cases[] = {
      {"null in a NOT NULL column", nullGrade, "EDatabaseError: Field 'GRADE' must have a value", ""},
      {"null amount", nullAmount, "EDatabaseError: Field 'SAL_FROM' must have a value", ""},
      {"NaN", nanRate, "EDatabaseError: Invalid value for field 'RATE'", ""},
      {"date after 9999", farDate, "EDatabaseError: Invalid value for field 'STAMP'", ""},
      {"date before year 1", yearZero, "EDatabaseError: Invalid value for field 'STAMP'", ""},
      {"date-times not a number", nanStamps, "", ""},
      {"date-times out of any range", hugeStamps, "", ""},
      {"amount beyond the currency range", hugeAmount, "EOverflow: Value of field 'SAL_TO' is out of range", ""},
      {"amount with five places", fivePlaces, "", ""},
      {"unique index violated", duplicate, "EDatabaseError: UNIQUE constraint failed: BRACKET.GRADE",
       "CREATE UNIQUE INDEX ONE_GRADE ON BRACKET (GRADE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Row> rows(4);
    for (int i = 0; i < 4; ++i) rows[static_cast<std::size_t>(i)].grade = 100 + i;
    rows[2] = c.bad;
    rows.push_back({});
    TzamMemTable table;
    table.SetDefaultFormat(&format_);
    Fill(table, rows);
    const Outcome direct = CopyBothWays(table, c.extraSql);
    EXPECT_EQ(direct.error, c.error);
    // The first row through the fields, the next straight in; a failing
    // row through the fields again.
    EXPECT_EQ(direct.directRows, c.error.empty() ? rows.size() - 1 : 1u);
  }
}

}  // namespace
}  // namespace zam

#pragma once
// Demo payroll databases: the five contribution bracket tables (schema.sql)
// in an SQLite file, filled with one year's grades.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "demo/grade_tables.h"

namespace zam::demo {

// The bracket tables in the order the update visits them.
inline constexpr std::array<std::string_view, 5> kBracketTables = {"PER_LABORAMT", "PER_LABORAMT2", "PER_HEALTHAMT",
                                                                   "PER_HEALTHAMT2", "PER_PENSION"};

// The data file of a table: "mt" followed by the table name, no extension.
std::string DataFileName(std::string_view table);

// Columns every table has besides its bracket columns.
inline constexpr char kMemoColumn[] = "MEMO";             // TEXT(40) DEFAULT ''
inline constexpr char kBuildTimeColumn[] = "BUILD_TIME";  // DATETIME

// A cell: NULL, an integer (SHORT, CURRENCY in whole dollars), a DOUBLE or text.
using CellValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// One table's bracket columns and rows: everything a data file of the table
// carries. MEMO and BUILD_TIME are not among them.
struct TableRows {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<CellValue>> rows;
};

// The five tables' rows for the given facts, in kBracketTables order.
std::vector<TableRows> BracketTableRows(const YearFacts& facts);

// How a database's rows are stamped: BUILD_TIME as local time text
// "YYYY-MM-DD HH:MM:SS.SSS"; MEMO left to its default when empty.
struct RowStamp {
  std::string buildTime;
  std::string memo;
};

// Year 110 rows: built 2021-01-04, MEMO "110年度" (UTF-8); year 111 rows:
// built 2021-12-27, MEMO default.
RowStamp DefaultStamp(int year);

// Creates an SQLite database at `path` (replacing any file there) with the
// tables of schema.sql filled with the rows of `year` (110 or 111). The
// file is complete or absent: a failure removes it and raises EDemoError.
void CreateBracketDatabase(const std::filesystem::path& path, int year);
void CreateBracketDatabase(const std::filesystem::path& path, int year, const RowStamp& stamp);

}  // namespace zam::demo

/*
 * Query opens the file read-only, prepares the SQL, steps through its rows and gathers every
 * column as text. QueryOne accepts exactly one row of one column. Every failure is recorded with
 * ADD_FAILURE, which does not end the test, so callers get empty results and their own checks go
 * on.
 */
#pragma once
// Reads query results of an SQLite file as text, for checking generated
// databases: NULL reads as "<null>", every other value as sqlite3 prints it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zam::demo::testing {

using Rows = std::vector<std::vector<std::string>>;

inline Rows Query(const std::filesystem::path& file, const std::string& sql) {
  Rows rows;
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file fails to open instead of being created empty. The
  // handle is closed even on failure because sqlite3_open_v2 may still allocate one; closing
  // nullptr does nothing.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        // sqlite3_column_text converts integers and reals to text, which is why tests compare
        // numbers such as "24000" as strings.
        row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
      }
      rows.push_back(std::move(row));
    }
  }
  // Finalizing a null statement does nothing, so both branches can share this cleanup.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

inline std::string QueryOne(const std::filesystem::path& file, const std::string& sql) {
  const Rows rows = Query(file, sql);
  // Zero rows, several rows and several columns are all failures, each yielding an empty string.
  if (rows.size() != 1 || rows[0].size() != 1) {
    ADD_FAILURE() << sql << ": not one value";
    return {};
  }
  return rows[0][0];
}

}  // namespace zam::demo::testing

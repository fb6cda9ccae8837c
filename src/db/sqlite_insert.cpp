/*
 * Prepares one statement on the raw SQLite handle behind a Qt connection and binds values by
 * zero-based index without copying them. Exec steps the statement once and resets it, so the same
 * object serves row after row. The statement is finalized when the object is destroyed.
 * LastInsertId reads the handle's last row id after an Exec.
 */
#include "db/sqlite_insert.h"

#include <sqlite3.h>

#include <QSqlDriver>

#include "db/sqlite_session.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {

std::unique_ptr<TSqliteInsert> TSqliteInsert::Prepare(const QSqlDatabase& db, const QString& sql) {
  sqlite3* connection = SqliteHandle(db);
  // A closed or non-SQLite connection gives null rather than an error.
  if (connection == nullptr) return nullptr;
  sqlite3_stmt* statement = nullptr;
  // A length of -1 makes SQLite read the UTF-16 text up to its terminating zero; only the first
  // statement in the text is compiled.
  if (sqlite3_prepare16_v2(connection, sql.utf16(), -1, &statement, nullptr) != SQLITE_OK) {
    // sqlite3_finalize on a null statement does nothing, so this call also holds when prepare set
    // no statement.
    sqlite3_finalize(statement);
    throw EDatabaseError(Utf8ToAnsi(sqlite3_errmsg(connection)));
  }
  return std::unique_ptr<TSqliteInsert>(new TSqliteInsert(connection, statement));
}

TSqliteInsert::~TSqliteInsert() { sqlite3_finalize(FStatement); }

bool TSqliteInsert::Bind(int index, const TSqlValue& value) {
  // SQLite numbers parameters from 1, so index 0 binds the first placeholder.
  const int position = index + 1;
  int rc = SQLITE_OK;
  switch (value.kind) {
    case TSqlValue::Null:
      rc = sqlite3_bind_null(FStatement, position);
      break;
    case TSqlValue::Integer:
    case TSqlValue::Boolean:
      rc = sqlite3_bind_int64(FStatement, position, value.integer);
      break;
    case TSqlValue::Real:
      rc = sqlite3_bind_double(FStatement, position, value.real);
      break;
    case TSqlValue::Text:
      rc = sqlite3_bind_text(FStatement, position, value.bytes.data(), static_cast<int>(value.bytes.size()),
                             SQLITE_STATIC);
      break;
    case TSqlValue::Text16:
      rc = sqlite3_bind_text16(FStatement, position, value.bytes.data(), static_cast<int>(value.bytes.size()),
                               SQLITE_STATIC);
      break;
    case TSqlValue::Blob:
      rc = sqlite3_bind_blob(FStatement, position, value.bytes.data(), static_cast<int>(value.bytes.size()),
                             SQLITE_STATIC);
      break;
  }
  return rc == SQLITE_OK;
}

bool TSqliteInsert::BindNull(int index) { return sqlite3_bind_null(FStatement, index + 1) == SQLITE_OK; }

bool TSqliteInsert::BindInteger(int index, std::int64_t value) {
  return sqlite3_bind_int64(FStatement, index + 1, value) == SQLITE_OK;
}

bool TSqliteInsert::BindReal(int index, double value) {
  return sqlite3_bind_double(FStatement, index + 1, value) == SQLITE_OK;
}

void TSqliteInsert::Exec() {
  const int rc = sqlite3_step(FStatement);
  // SQLITE_ROW also counts as success, so a statement that yields rows runs only up to its first
  // row before the reset.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    // The message before the reset, which may replace it.
    const std::string message = sqlite3_errmsg(FHandle);
    sqlite3_reset(FStatement);
    throw EDatabaseError(Utf8ToAnsi(message));
  }
  // Every row binds every parameter: the bindings are not cleared.
  sqlite3_reset(FStatement);
}

// The row id of the latest successful insert on the whole handle, whichever statement made it.
qint64 TSqliteInsert::LastInsertId() const { return sqlite3_last_insert_rowid(FHandle); }

}  // namespace zam

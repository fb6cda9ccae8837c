#pragma once
// A prepared statement run directly on the SQLite handle behind a Qt SQL
// connection, for row inserts: binding through Qt costs more than the
// insert itself (every positional bind builds a placeholder name). Values
// are bound as they are stored (column_values.h): integers as 64 bits,
// texts as UTF-8, so what is stored is the same as through Qt's driver.
// Runs inside whatever transaction the connection has open.

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "db/column_values.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zam {

class TSqliteInsert {
 public:
  // Null when `db` is not an open SQLite connection; raises EDatabaseError
  // when the statement does not compile.
  static std::unique_ptr<TSqliteInsert> Prepare(const QSqlDatabase& db, const QString& sql);
  ~TSqliteInsert();
  TSqliteInsert(const TSqliteInsert&) = delete;
  TSqliteInsert& operator=(const TSqliteInsert&) = delete;

  // Binds parameter `index` (from 0); false when SQLite refuses. Texts and
  // blobs are not copied: `value` must stay as it is until Exec. Bindings
  // stay after Exec: bind every parameter for each row.
  bool Bind(int index, const TSqlValue& value);
  // The same for a value of each kind.
  bool BindNull(int index);
  bool BindInteger(int index, std::int64_t value);
  bool BindReal(int index, double value);
  // Runs the statement once and resets it for the next row; raises
  // EDatabaseError with the database's message on failure.
  void Exec();
  qint64 LastInsertId() const;

 private:
  TSqliteInsert(sqlite3* handle, sqlite3_stmt* statement) : FHandle(handle), FStatement(statement) {}

  sqlite3* FHandle;
  sqlite3_stmt* FStatement;
};

}  // namespace zam

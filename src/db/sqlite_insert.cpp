#include "db/sqlite_insert.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QSqlDriver>
#include <cstring>

#include "db/sqlite_session.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {

std::unique_ptr<TSqliteInsert> TSqliteInsert::Prepare(const QSqlDatabase& db, const QString& sql) {
  sqlite3* connection = SqliteHandle(db);
  if (connection == nullptr) return nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare16_v2(connection, sql.utf16(), -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    throw EDatabaseError(Utf8ToAnsi(sqlite3_errmsg(connection)));
  }
  return std::unique_ptr<TSqliteInsert>(new TSqliteInsert(connection, statement));
}

TSqliteInsert::~TSqliteInsert() { sqlite3_finalize(FStatement); }

bool TSqliteInsert::Bind(int index, const QVariant& value) {
  const int position = index + 1;
  int rc = SQLITE_OK;
  if (value.isNull()) {
    rc = sqlite3_bind_null(FStatement, position);
  } else {
    switch (value.typeId()) {
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        rc = sqlite3_bind_blob(FStatement, position, bytes.constData(), static_cast<int>(bytes.size()),
                               SQLITE_TRANSIENT);
        break;
      }
      case QMetaType::Int:
      case QMetaType::Bool:
        rc = sqlite3_bind_int(FStatement, position, value.toInt());
        break;
      case QMetaType::Double:
        rc = sqlite3_bind_double(FStatement, position, value.toDouble());
        break;
      case QMetaType::UInt:
      case QMetaType::LongLong:
        rc = sqlite3_bind_int64(FStatement, position, value.toLongLong());
        break;
      default: {
        const QString text = value.toString();
        rc = sqlite3_bind_text16(FStatement, position, text.utf16(),
                                 static_cast<int>(text.size() * static_cast<qsizetype>(sizeof(QChar))),
                                 SQLITE_TRANSIENT);
        break;
      }
    }
  }
  return rc == SQLITE_OK;
}

void TSqliteInsert::Exec() {
  const int rc = sqlite3_step(FStatement);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    // The message before the reset, which may replace it.
    const std::string message = sqlite3_errmsg(FHandle);
    sqlite3_reset(FStatement);
    sqlite3_clear_bindings(FStatement);
    throw EDatabaseError(Utf8ToAnsi(message));
  }
  sqlite3_reset(FStatement);
  sqlite3_clear_bindings(FStatement);
}

qint64 TSqliteInsert::LastInsertId() const { return sqlite3_last_insert_rowid(FHandle); }

}  // namespace zam

#pragma once
// Helpers for the query tests: SQLite files made and inspected through
// connections of their own, and a fixture with a connection to a scratch
// database.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/ado_connection.h"
#include "db/ado_query.h"
#include "db/payroll_connection.h"
#include "db/tests/db_test_support.h"

namespace zam::test {

// Runs statements on the database file `utf8Path` (created when missing).
inline void RunSql(const std::string& utf8Path, std::initializer_list<QString> statements) {
  const QString name = QStringLiteral("zam.test.run");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString(utf8Path));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    for (const QString& s : statements)
      ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

// The rows of a statement, as a separate reader sees them.
inline std::vector<std::vector<QVariant>> Select(const std::string& utf8Path, const QString& statement) {
  const QString name = QStringLiteral("zam.test.select");
  std::vector<std::vector<QVariant>> rows;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString(utf8Path));
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    EXPECT_TRUE(db.open());
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
    while (q.next()) {
      std::vector<QVariant> row;
      for (int i = 0; i < q.record().count(); ++i) row.push_back(q.value(i));
      rows.push_back(std::move(row));
    }
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return rows;
}

// A scratch directory with database file "pay.db" and a connection `ado`
// set up for it (not yet connected).
class QueryTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    db_ = Path("pay.db");
    ado.SetConnectionString(AnsiToWide(PayrollConnectionString(db_, kDefaultDatabasePassword)));
  }

  // Attaches `q`, marks it prepared and sets its one statement line.
  static void SetStatement(TADOQuery& q, TADOConnection& connection, const std::string& statement) {
    q.Close();
    q.SetConnection(&connection);
    q.SetPrepared(true);
    q.SQL().Clear();
    q.SQL().Add(statement);
  }

  std::string db_;
  TADOConnection ado;
};

}  // namespace zam::test

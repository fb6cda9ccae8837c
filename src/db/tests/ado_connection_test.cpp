/*
 * Tests TADOConnection on SQLite files opened through connection strings built by
 * PayrollConnectionString. The tests cover opening and closing, relative and unusual file names,
 * error messages for bad connection strings, one-level transactions, rollback after a full disk,
 * the bounded lock wait across a transaction, ExecSQL's implicit connect and before-disconnect
 * handlers. Each test works in the fixture's scratch directory, and error messages are checked for
 * the password.
 */
#include "db/ado_connection.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <chrono>
#include <sys/stat.h>

#include "db/payroll_connection.h"
#include "db/tests/db_test_support.h"
#include "db/tests/full_file_system.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

using test::CountRows;
using test::CreateDatabase;
using test::FileExists;
using test::PutFile;

// A fixed password that the tests below check never appears in an error message.
constexpr char kPassword[] = "QT27419306";

// A connection string for the data source with the test password, widened as SetConnectionString
// expects.
WideString JetString(const std::string& dataSource) {
  return AnsiToWide(PayrollConnectionString(dataSource, kPassword));
}

class AdoConnectionTest : public test::ScratchDirTest {};

TEST_F(AdoConnectionTest, OpensAnSqliteFileAndCloses) {
  CreateDatabase(Path("pay.db"), 3);
  TADOConnection ado;
  // A new connection starts closed and does not prompt for a login.
  EXPECT_FALSE(ado.LoginPrompt());
  EXPECT_FALSE(ado.Connected());
  ado.Close();  // closing a closed connection does nothing
  ado.SetConnectionString(JetString(Path("pay.db")));
  ado.Open();
  ASSERT_TRUE(ado.Connected());
  ado.Open();  // already open: nothing happens
  QSqlQuery q(ado.Database());
  ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM T") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 3);
  q.finish();
  // Changing the connection string while open raises; SetConnected(false) then closes the
  // connection.
  EXPECT_THROW(ado.SetConnectionString(JetString("other.db")), EDatabaseError);
  ado.SetConnected(false);
  EXPECT_FALSE(ado.Connected());
  ado.Close();
}

TEST_F(AdoConnectionTest, RelativeDataSourceIsResolvedAgainstTheCurrentDirectory) {
  CreateDatabase(Path("rel.db"), 1);
  TADOConnection ado;
  // The bare name "rel.db" reaches the file in the scratch directory, so this test relies on that
  // directory being the current one.
  ado.SetConnectionString(JetString("rel.db"));
  ado.Open();
  EXPECT_TRUE(ado.Connected());
  EXPECT_EQ(ado.ExecSQL(u"DELETE FROM T"), 1);
  ado.Close();
  EXPECT_EQ(CountRows(Path("rel.db")), 0);
}

TEST_F(AdoConnectionTest, FileNamesWithSpecialCharacters) {
  // ';' is quoted in the connection string; '?', '#', '%' and blanks must
  // not be read as parts of the file: URI; the cp950 name is UTF-8 on disk.
  const std::string utf8Name = "a;b #1?x=%41 資料.db";
  const std::string ansiName = "a;b #1?x=%41 \xB8\xEA\xAE\xC6.db";
  CreateDatabase(Path(utf8Name), 2);
  TADOConnection ado;
  // The file is created under the UTF-8 name and opened through the ANSI name; the one deleted row
  // shows that both reach the same file.
  ado.SetConnectionString(JetString(dir_ + "/" + ansiName));
  ado.Open();
  EXPECT_EQ(ado.ExecSQL(u"DELETE FROM T WHERE ID = 1"), 1);
  ado.Close();
  EXPECT_EQ(CountRows(Path(utf8Name)), 1);
}

// Each case pairs a connection string with the prefix its error message must start with.
struct FailureCase {
  const char* name;
  std::string connectionString;
  const char* messageStart;
};

TEST_F(AdoConnectionTest, FailedConnectsRaiseCloseAndCreateNothing) {
  // Paths that are not databases: a text file, an empty file, a directory and a fifo. Each must
  // fail to open, and the files must stay unchanged.
  PutFile(Path("text.mdb"), "Standard Jet DB -- not really\n");
  PutFile(Path("empty.mdb"), "");
  ASSERT_EQ(::mkdir(Path("folder.mdb").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(Path("fifo.mdb").c_str(), 0644), 0);
  // The password is appended to every case so that each message can be checked for it.
  const std::string pw = std::string(";Jet OLEDB:Database Password=") + kPassword;
  const FailureCase cases[] = {
      {"missing file", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=missing.mdb" + pw, "Could not find file '"},
      {"missing file, absolute", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path("nodir/x.mdb") + pw,
       "Could not find file '"},
      {"not a database", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=text.mdb" + pw,
       "Unrecognized database format '"},
      {"empty file", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=empty.mdb" + pw, "Unrecognized database format '"},
      {"directory", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=folder.mdb" + pw, "Unrecognized database format '"},
      {"fifo", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=fifo.mdb" + pw, "Unrecognized database format '"},
      {"other provider", "Provider=SQLOLEDB;Data Source=text.mdb" + pw, "Provider cannot be found."},
      {"no provider", "Data Source=text.mdb" + pw, "Provider cannot be found."},
      {"no data source", "Provider=Microsoft.Jet.OLEDB.4.0" + pw, "No data source"},
      {"blank data source", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source= " + pw, "No data source"},
      {"malformed", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"x" + pw, "Format of the initialization"},
      {"password as the file name", std::string("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + kPassword + pw,
       "Could not find file '"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TADOConnection ado;
    ado.SetConnectionString(AnsiToWide(c.connectionString));
    try {
      ado.Open();
      ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
      std::string message = e.what();
      // rfind at position 0 can only match at the start, so this checks for a prefix.
      EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
      // In this case the password is also the file name, and the message names the file.
      if (std::string(c.name) != "password as the file name") {
        EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
      }
    }
    EXPECT_FALSE(ado.Connected());
  }
  // No failed open creates a file or folder, and the existing files keep their bytes.
  EXPECT_FALSE(FileExists(Path("missing.mdb")));
  EXPECT_FALSE(FileExists(Path("nodir")));
  EXPECT_EQ(test::GetFile(Path("text.mdb")), "Standard Jet DB -- not really\n");
  EXPECT_EQ(test::GetFile(Path("empty.mdb")), "");
}

TEST_F(AdoConnectionTest, MissingFileMessageNamesTheFullPath) {
  TADOConnection ado;
  ado.SetConnectionString(JetString("missing.mdb"));
  try {
    ado.Open();
    FAIL() << "connected";
  } catch (const EDatabaseError& e) {
    // A relative name is reported as the full path, in quotes and followed by a period.
    EXPECT_EQ(std::string(e.what()), "Could not find file '" + Path("missing.mdb") + "'.");
  }
}

TEST_F(AdoConnectionTest, TransactionsCommitAndRollBack) {
  const std::string db = Path("tx.db");
  CreateDatabase(db, 2);
  TADOConnection ado;
  ado.SetConnectionString(JetString(db));
  ado.Open();

  // BeginTrans returns the nesting level, here 1; a second begin raises because only one level
  // exists.
  EXPECT_EQ(ado.BeginTrans(), 1);
  EXPECT_TRUE(ado.InTransaction());
  EXPECT_THROW(ado.BeginTrans(), EDatabaseError);  // one level only
  ado.ExecSQL(u"DELETE FROM T");
  ado.ExecSQL(u"INSERT INTO T VALUES (10, 'x')");
  // CountRows reads through its own connection, so it sees only committed rows.
  EXPECT_EQ(CountRows(db), 2);  // not yet visible elsewhere
  ado.RollbackTrans();
  EXPECT_FALSE(ado.InTransaction());
  EXPECT_EQ(CountRows(db), 2);

  ado.BeginTrans();
  ado.ExecSQL(u"DELETE FROM T");
  ado.ExecSQL(u"INSERT INTO T VALUES (10, 'x')");
  ado.CommitTrans();
  EXPECT_FALSE(ado.InTransaction());
  EXPECT_EQ(CountRows(db), 1);

  EXPECT_THROW(ado.CommitTrans(), EDatabaseError);  // none pending
  EXPECT_THROW(ado.RollbackTrans(), EDatabaseError);

  // Closing with a transaction pending undoes it.
  ado.BeginTrans();
  ado.ExecSQL(u"DELETE FROM T");
  ado.Close();
  EXPECT_FALSE(ado.InTransaction());
  EXPECT_EQ(CountRows(db), 1);
}

// A full disk ends the transaction inside SQLite, which rolls it back
// itself: the roll back that follows succeeds and the database is intact.
TEST_F(AdoConnectionTest, RollbackAfterAFullDiskSucceeds) {
  ASSERT_EQ(::mkdir(Path("full").c_str(), 0755), 0);
  test::FullFileSystem full(Path("full"), 96 * 1024);
  CreateDatabase(Path("full/pay.db"), 5);
  TADOConnection ado;
  ado.SetConnectionString(JetString(Path("full/pay.db")));
  ado.Open();
  full.Fill();
  ado.BeginTrans();
  bool failed = false;
  try {
    ado.ExecSQL(u"DELETE FROM T");
    // A hundred blobs of 8000 bytes exceed the space left, so an insert or the commit must fail.
    for (int i = 0; i < 100; ++i) ado.ExecSQL(u"INSERT INTO T (NAME) VALUES (randomblob(8000))");
    ado.CommitTrans();
  } catch (const EDatabaseError&) {
    failed = true;
  }
  ASSERT_TRUE(failed) << "the disk did not fill up";
  // SQLite has already rolled back, but RollbackTrans must still succeed and clear InTransaction.
  EXPECT_NO_THROW(ado.RollbackTrans());
  EXPECT_FALSE(ado.InTransaction());
  full.Release();
  EXPECT_THROW(ado.RollbackTrans(), EDatabaseError);  // none is pending now
  ado.Close();
  // All five original rows survive the failed transaction.
  EXPECT_EQ(CountRows(Path("full/pay.db")), 5);
}

// A reader's shared lock stops a transaction larger than the page cache at
// every cache spill; the waits add up to one bounded wait, then the commit
// fails and the transaction rolls back.
TEST_F(AdoConnectionTest, LockWaitIsBoundedForTheWholeTransaction) {
  CreateDatabase(Path("pay.db"), 5);
  const QString readerName = QStringLiteral("zam.test.reader");
  {
    QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", readerName);
    reader.setDatabaseName(QString::fromStdString(Path("pay.db")));
    ASSERT_TRUE(reader.open());
    QSqlQuery hold(reader);
    ASSERT_TRUE(hold.exec("BEGIN"));
    ASSERT_TRUE(hold.exec("SELECT COUNT(*) FROM T") && hold.next());  // shared lock until the end

    TADOConnection ado;
    ado.SetConnectionString(JetString(Path("pay.db")));
    ado.Open();
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    ado.BeginTrans();
    bool failed = false;
    try {
      // About 8 MB, four times the default page cache; stopped early when
      // the waits are not bounded.
      for (int i = 0; i < 1000 && elapsed() < std::chrono::seconds(40); ++i) {
        ado.ExecSQL(u"INSERT INTO T (NAME) VALUES (randomblob(8000))");
      }
      ado.CommitTrans();
    } catch (const EDatabaseError&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
    // The 5-second budget plus the inserts should stay well under 15 s; separate waits at each
    // spill would not.
    EXPECT_LT(elapsed(), std::chrono::seconds(15));
    // The failed commit may already have ended the transaction, so the rollback runs only when one
    // is still pending.
    if (ado.InTransaction()) ado.RollbackTrans();
    EXPECT_FALSE(ado.InTransaction());
    ado.Close();
    hold.finish();
    ASSERT_TRUE(hold.exec("COMMIT"));
    reader.close();
  }
  // removeDatabase runs after the scope so that no QSqlDatabase copy of the reader still exists.
  QSqlDatabase::removeDatabase(readerName);
  // The bounded wait ended in a rollback, so the table keeps its five rows.
  EXPECT_EQ(CountRows(Path("pay.db")), 5);
}

TEST_F(AdoConnectionTest, TransactionsOnAClosedConnectionRaise) {
  TADOConnection ado;
  // Commit and rollback on a never-opened connection both raise the same closed-object message.
  for (auto op : {&TADOConnection::CommitTrans, &TADOConnection::RollbackTrans}) {
    try {
      (ado.*op)();
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Operation is not allowed when the object is closed.");
    }
  }
  EXPECT_THROW(ado.BeginTrans(), EDatabaseError);
  EXPECT_FALSE(ado.InTransaction());
}

TEST_F(AdoConnectionTest, ExecSqlConnectsFirstAndReportsErrors) {
  const std::string db = Path("exec.db");
  CreateDatabase(db, 4);
  TADOConnection ado;
  ado.SetConnectionString(JetString(db));
  // ExecSQL opens the connection itself and returns the affected row count, here two of the four
  // rows.
  EXPECT_EQ(ado.ExecSQL(u"DELETE FROM T WHERE ID > 2"), 2);
  EXPECT_TRUE(ado.Connected());
  try {
    ado.ExecSQL(u"DELETE FROM NO_SUCH_TABLE");
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    // The message names the missing table but never contains the password.
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find(kPassword), std::string::npos);
  }

  TADOConnection closedOnMissing;
  closedOnMissing.SetConnectionString(JetString("missing.db"));
  EXPECT_THROW(closedOnMissing.ExecSQL(u"DELETE FROM T"), EDatabaseError);
  // The failed implicit open creates no file.
  EXPECT_FALSE(FileExists(Path("missing.db")));
}

TEST_F(AdoConnectionTest, BeforeDisconnectHandlersRunWhileStillOpen) {
  CreateDatabase(Path("h.db"));
  TADOConnection ado;
  TADOConnection other;
  // Each connection has its own Qt connection name.
  EXPECT_NE(ado.ConnectionName(), other.ConnectionName());
  ado.SetConnectionString(JetString(Path("h.db")));
  ado.Open();
  int calls = 0;
  bool wasOpen = false;
  int id = ado.AddBeforeDisconnect([&] {
    ++calls;
    wasOpen = ado.Connected();
  });
  ado.Close();
  // The second Close finds the connection already closed and runs no handler, so calls stays at 1.
  ado.Close();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(wasOpen);
  // After removal by its id, the handler no longer runs on the next Close.
  ado.RemoveBeforeDisconnect(id);
  ado.Open();
  ado.Close();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zam

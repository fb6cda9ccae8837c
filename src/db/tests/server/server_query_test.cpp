// The database layer on a real PostgreSQL server, through QPSQL and through
// the unixODBC driver manager with the "PostgreSQL Unicode" driver.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "dataset/field.h"
#include "db/ado_connection.h"
#include "db/ado_query.h"
#include "db/payroll_connection.h"
#include "pg_server.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

using test::PostgresServer;

enum class Path { Qpsql, OdbcString, OdbcDsn };

// Gives each instantiated test its name suffix, as in
// Drivers/ServerQueryTest.ValuesRoundTripExactly/OdbcDsn; "?" is reached only for a value outside
// the enum.
std::string PathName(const ::testing::TestParamInfo<Path>& info) {
  switch (info.param) {
    case Path::Qpsql:
      return "Qpsql";
    case Path::OdbcString:
      return "OdbcString";
    case Path::OdbcDsn:
      return "OdbcDsn";
  }
  return "?";
}

// Each test runs once per Path, and the path decides only which settings Connect hands to the
// connection; the table is rebuilt empty before every test.
class ServerQueryTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    // When the server is down, the macro fails or skips from inside SetUp, so neither the database
    // nor the table is touched and the test body does not run.
    ZAM_REQUIRE_POSTGRES();
    PostgresServer& server = PostgresServer::Shared();
    // The DSN names the database "zam"; the others get one of their own.
    database_ = GetParam() == Path::OdbcDsn ? "zam" : server.CreateDatabase();
    // An empty name ends SetUp here, before any table statement runs against it.
    ASSERT_FALSE(database_.empty());
    // The OdbcDsn path reuses "zam" in every test, so the table and rows a previous test left
    // there must go first.
    Admin("DROP TABLE IF EXISTS pay_types");
    // One column per type mapping checked below; id is the only NOT NULL column, which the
    // rollback test relies on.
    Admin(
        "CREATE TABLE pay_types (id integer NOT NULL, amt numeric(19,4), m money, n numeric(10,2), "
        "plain numeric, memo text, name varchar(20) DEFAULT 'x', ts timestamp(3), tz timestamp(3) with time zone, "
        "data bytea, flag boolean, s smallint, big bigint)");
  }

  // Runs through the server's own QPSQL connection, not the code under test; a failed ASSERT marks
  // the test failed but returns only from this helper, so the caller goes on.
  void Admin(const std::string& sql) {
    QSqlQuery q(PostgresServer::Shared().Admin(database_));
    ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << sql;
  }
  // The first column of the first row as text; "<failed>" when the statement fails or yields no
  // row, so the comparison that uses it fails visibly.
  std::string AdminText(const std::string& sql) {
    QSqlQuery q(PostgresServer::Shared().Admin(database_));
    if (!q.exec(QString::fromStdString(sql)) || !q.next()) return "<failed>";
    return q.value(0).toString().toStdString();
  }

  TDatabaseSettings Settings() const {
    PostgresServer& server = PostgresServer::Shared();
    switch (GetParam()) {
      case Path::Qpsql:
        return server.Postgres(database_);
      case Path::OdbcString:
        return server.OdbcString(database_);
      case Path::OdbcDsn:
        return server.OdbcDsn();
    }
    return {};
  }

  // The password reaches the connection only through the payroll connection string, so the quoting
  // characters of kPassword, or a wrong password given here, pass through it to the server.
  void Connect(TADOConnection& connection, const std::string& password = PostgresServer::kPassword) {
    connection.SetDatabaseSettings(Settings());
    connection.SetConnectionString(AnsiToWide(PayrollConnectionString("unused.mdb", password)));
    connection.Open();
  }

  std::string database_;
};

// The query spells the table in upper case, yet the table name found is the catalogue's lower-case
// one.
TEST_P(ServerQueryTest, FieldTypesComeFromTheCatalogueAndTheNameIsFoundInAnyCase) {
  TADOConnection connection;
  Connect(connection);
  TADOQuery query;
  query.SetConnection(&connection);
  query.SQL().Add("SELECT * FROM PAY_TYPES");
  query.Open();
  EXPECT_EQ(query.TableName().toStdString(), "pay_types");
  struct Expected {
    const char* name;
    TFieldType type;
    int size;
    bool required;
  };
  // Size is the scale for BCD fields (numeric(19,4) gives 4, numeric(10,2) gives 2) and the length
  // for varchar(20); -1 leaves it unchecked because plain numeric differs by path.
  const Expected expected[] = {
      {"id", ftInteger, 0, true},    {"amt", ftBCD, 4, false},        {"m", ftBCD, 4, false},
      {"n", ftBCD, 2, false},        {"plain", ftFMTBcd, -1, false},  {"memo", ftMemo, 0, false},
      {"name", ftWideString, 20, false}, {"ts", ftDateTime, 0, false}, {"tz", ftDateTime, 0, false},
      {"data", ftBlob, 0, false},    {"flag", ftBoolean, 0, false},   {"s", ftSmallint, 0, false},
      {"big", ftLargeint, 0, false},
  };
  // Field definitions follow the column order of the CREATE TABLE in SetUp.
  ASSERT_EQ(query.FieldDefs().Count(), 13);
  for (int i = 0; i < 13; ++i) {
    const Expected& e = expected[i];
    const TFieldDef& def = query.FieldDefs()[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(def.Name(), e.name);
    EXPECT_EQ(def.DataType(), e.type);
    if (e.size >= 0) {
      EXPECT_EQ(def.Size(), e.size);
    }
    EXPECT_EQ(def.Required(), e.required);
  }
}

TEST_P(ServerQueryTest, ValuesRoundTripExactly) {
  const std::u16string chinese = u"薪資級距 𠀋𡈽";  // two characters outside the BMP
  // A leap day with milliseconds, which timestamp(3) must keep.
  const double when = EncodeDateTime({2024, 2, 29, 13, 14, 15, 678});
  {
    TADOConnection connection;
    Connect(connection);
    // The rows are committed before the admin connection reads them, since it would not see an
    // open transaction's work.
    connection.BeginTrans();
    TADOQuery query;
    query.SetConnection(&connection);
    query.SQL().Add("SELECT * FROM pay_types");
    query.Open();
    query.Append();
    query.FieldByName("id").SetAsInteger(1);
    // Set as text because 19 significant digits are more than a double holds.
    query.FieldByName("amt").SetAsString("-123456789012345.6789");
    query.FieldByName("m").SetAsString("1234.56");
    query.FieldByName("n").SetAsString("0.07");
    query.FieldByName("plain").SetAsString("3.14159265358979323846");
    query.FieldByName("memo").SetAsWideString(u"薪資級距");  // memos are ANSI (code page 950)
    query.FieldByName("name").SetAsWideString(chinese);
    query.FieldByName("ts").SetAsDateTime(when);
    query.FieldByName("tz").SetAsDateTime(when);
    // An embedded NUL and a high byte, read back on the server as "0001ff".
    query.FieldByName("data").SetAsString(std::string("\0\1\xff", 3));
    query.FieldByName("flag").SetAsBoolean(true);
    query.FieldByName("s").SetAsInteger(-32768);
    // 2^53 + 1, which no double can represent, so a trip through floating point would change it.
    query.FieldByName("big").SetAsString("9007199254740993");
    query.Post();
    connection.CommitTrans();
  }
  // Checked on the server before reading back through the tested path, so a matching error in
  // writing and reading cannot hide.
  EXPECT_EQ(AdminText("SELECT amt::text FROM pay_types"), "-123456789012345.6789");
  // psqlodbc's catalogue gives a plain numeric as numeric(28,6).
  EXPECT_EQ(AdminText("SELECT plain::text FROM pay_types"),
            GetParam() == Path::Qpsql ? "3.14159265358979323846" : "3.141593");
  EXPECT_EQ(AdminText("SELECT to_char(ts, 'YYYY-MM-DD HH24:MI:SS.MS') FROM pay_types"), "2024-02-29 13:14:15.678");
  EXPECT_EQ(AdminText("SELECT name FROM pay_types"), QString::fromStdU16String(chinese).toStdString());
  // Four Han characters, a space and two characters outside the BMP make 7 characters, though the
  // UTF-16 text has 9 code units.
  EXPECT_EQ(AdminText("SELECT length(name) FROM pay_types"), "7");
  EXPECT_EQ(AdminText("SELECT encode(data, 'hex') FROM pay_types"), "0001ff");
  EXPECT_EQ(AdminText("SELECT big::text FROM pay_types"), "9007199254740993");

  // A fresh connection, so the values come from the server and not from the writing query's
  // buffers.
  TADOConnection connection;
  Connect(connection);
  TADOQuery query;
  query.SetConnection(&connection);
  query.SQL().Add("SELECT * FROM pay_types");
  query.Open();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldByName("amt").AsString(), "-123456789012345.6789");
  EXPECT_EQ(query.FieldByName("m").AsString(), "1234.56");
  EXPECT_EQ(query.FieldByName("n").AsString(), "0.07");
  EXPECT_EQ(query.FieldByName("plain").AsString(),
            GetParam() == Path::Qpsql ? "3.14159265358979323846" : "3.141593");
  EXPECT_EQ(query.FieldByName("memo").AsWideString(), u"薪資級距");
  EXPECT_EQ(query.FieldByName("name").AsWideString(), chinese);
  // Exact equality: the encoded double must come back unchanged.
  EXPECT_EQ(query.FieldByName("ts").AsDateTime(), when);
  EXPECT_EQ(query.FieldByName("tz").AsDateTime(), when);
  EXPECT_EQ(query.FieldByName("data").AsString(), std::string("\0\1\xff", 3));
  EXPECT_TRUE(query.FieldByName("flag").AsBoolean());
  EXPECT_EQ(query.FieldByName("s").AsInteger(), -32768);
  EXPECT_EQ(query.FieldByName("big").AsString(), "9007199254740993");
}

// A DELETE and then an INSERT that breaks id's NOT NULL run in one transaction; rolling back must
// restore the row inserted beforehand.
TEST_P(ServerQueryTest, AFailedStatementRollsBackTheWholeTransaction) {
  Admin("INSERT INTO pay_types (id) VALUES (7)");
  TADOConnection connection;
  Connect(connection);
  EXPECT_EQ(connection.BeginTrans(), 1);
  EXPECT_THROW(connection.BeginTrans(), EDatabaseError);  // the connection's own guard
  connection.ExecSQL(u"DELETE FROM pay_types");
  EXPECT_THROW(connection.ExecSQL(u"INSERT INTO pay_types (id) VALUES (NULL)"), EDatabaseError);
  // After a failed statement PostgreSQL rejects further commands in that transaction, so only a
  // rollback ends it.
  connection.RollbackTrans();
  EXPECT_FALSE(connection.InTransaction());
  // One row left shows that the DELETE before the failure was undone as well.
  EXPECT_EQ(AdminText("SELECT count(*) FROM pay_types"), "1");
  // The connection goes on working.
  connection.BeginTrans();
  connection.ExecSQL(u"DELETE FROM pay_types");
  connection.CommitTrans();
  EXPECT_EQ(AdminText("SELECT count(*) FROM pay_types"), "0");
}

// The wrong password holds ';', '}', quote characters; no part of it, nor the right password, may
// appear in the error text.
TEST_P(ServerQueryTest, AWrongPasswordFailsWithoutShowingIt) {
  const std::string wrong = "Wr0ng;pass}word'\"";
  TADOConnection connection;
  try {
    Connect(connection, wrong);
    ADD_FAILURE() << "connected";
  } catch (const EDatabaseError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.find("Wr0ng"), std::string::npos) << text;
    EXPECT_EQ(text.find("word'"), std::string::npos) << text;
    EXPECT_EQ(text.find(PostgresServer::kPassword), std::string::npos) << text;
  }
  EXPECT_FALSE(connection.Connected());
}

TEST_P(ServerQueryTest, NoDriverManagerTraceOrDriverLogIsWritten) {
  namespace fs = std::filesystem;
  // Collects driver manager traces (sql.log) and driver logs of this process from the temporary
  // folder and the working folder.
  const auto logs = [] {
    std::vector<std::string> found;
    std::error_code ec;
    // The error_code overload makes an unreadable folder yield no entries instead of throwing.
    for (const fs::path& dir : {fs::temp_directory_path(), fs::current_path()}) {
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const std::string pid = std::to_string(::getpid());
        if (name == "sql.log" || name.rfind("mylog_", 0) == 0 || name.rfind("psqlodbc_", 0) == 0) {
          // Logs of other processes are ignored unless named sql.log, which carries no process id.
          if (name.find(pid) != std::string::npos || name == "sql.log") found.push_back(entry.path().string());
        }
      }
    }
    return found;
  };
  // Compared with the state before, so files that already existed do not fail the test.
  const auto before = logs();
  {
    TADOConnection connection;
    Connect(connection);
    connection.ExecSQL(u"SELECT 1");
  }
  // A failing connect is included because error paths may write logs too.
  TADOConnection wrong;
  EXPECT_THROW(Connect(wrong, "wrong"), EDatabaseError);
  EXPECT_EQ(logs(), before);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerQueryTest, ::testing::Values(Path::Qpsql, Path::OdbcString, Path::OdbcDsn),
                         PathName);

// Not parameterized and without the server check: every case must fail at Open whether or not the
// server runs.
TEST(ServerSettings, MissingOrBadSettingsFailTheConnect) {
  TDatabaseSettings base = test::PostgresServer::Shared().Postgres("zam");
  struct Case {
    const char* name;
    void (*change)(TDatabaseSettings&);
  };
  const Case cases[] = {
      {"no host", [](TDatabaseSettings& s) { s.Host.clear(); }},
      {"no user", [](TDatabaseSettings& s) { s.User.clear(); }},
      {"no database", [](TDatabaseSettings& s) { s.Database.clear(); }},
      {"bad port", [](TDatabaseSettings& s) { s.Port = "5432x"; }},
      {"bad ssl mode", [](TDatabaseSettings& s) { s.SslMode = "disable password=x"; }},
      {"unknown driver", [](TDatabaseSettings& s) { s.Driver = "mysql"; }},
      {"empty odbc string", [](TDatabaseSettings& s) { s.Driver = "odbc"; }},
      {"odbc string without driver or dsn", [](TDatabaseSettings& s) {
         s.Driver = "odbc";
         s.OdbcConnection = "Database=x;Pwd={Password}";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDatabaseSettings s = base;
    c.change(s);
    TADOConnection connection;
    connection.SetDatabaseSettings(s);
    // "secret" is part of the password and must show in no error message.
    connection.SetConnectionString(AnsiToWide(PayrollConnectionString("x.mdb", "secret;pw")));
    try {
      connection.Open();
      ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(connection.Connected());
  }
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) {
  // The Qt application object exists for the whole run, before any test opens a database
  // connection.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

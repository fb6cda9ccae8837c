// The Update button and the read and save tools on a real PostgreSQL
// server, through QPSQL and through unixODBC with the "PostgreSQL Unicode"
// driver: the payroll tables of the demo directory copied to the server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bracket_test_support.h"
#include "brackets/bracket_tables.h"
#include "demo/demo_dir.h"
#include "driver_process.h"
#include "pg_server.h"

namespace zam {
namespace {

using test::PostgresServer;
using test::Rows;

enum class Path { Qpsql, Odbc };

std::string PathName(const ::testing::TestParamInfo<Path>& info) {
  return info.param == Path::Qpsql ? "Qpsql" : "Odbc";
}

// The demo schema with the Jet types as PostgreSQL types.
std::string PostgresSchema() {
  // Reads schema.sql from the source tree. If the file cannot be opened, the text stays empty,
  // Split returns no statements, and SetUp runs no DDL.
  std::ifstream in(std::string(ZAM_SOURCE_DIR) + "/demo/schema.sql");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Line comments are removed before any type is rewritten and before Split cuts on semicolons.
  // Otherwise a ';' inside a comment would cut a statement in two, and type words in comments
  // would be rewritten too.
  text = std::regex_replace(text, std::regex("--[^\n]*"), "");
  // The \b anchors keep a word such as LONG from matching inside a longer identifier. TEXT
  // captures its length into $1, so TEXT(20) becomes varchar(20). DATETIME becomes timestamp(3),
  // which keeps the milliseconds that the first test reads back with to_char.
  const std::pair<const char*, const char*> types[] = {
      {R"(\bSHORT\b)", "smallint"},           {R"(\bLONG\b)", "integer"},
      {R"(\bCURRENCY\b)", "numeric(19,4)"},   {R"(\bDOUBLE\b)", "double precision"},
      {R"(\bTEXT\((\d+)\))", "varchar($1)"},  {R"(\bDATETIME\b)", "timestamp(3)"},
  };
  for (const auto& [from, to] : types) text = std::regex_replace(text, std::regex(from), to);
  return text;
}

// NULL gets its own marker, so a NULL cell and an empty string compare as different in Query and
// Snapshot.
std::string Cell(const QVariant& v) { return v.isNull() ? "<null>" : v.toString().toStdString(); }

class ServerUpdateTest : public ::testing::TestWithParam<Path> {
 protected:
  // The order matters: the schema comes before the rows, the rows before the settings, and the
  // settings before the snapshot. before_ is therefore the state that every failure test expects
  // to find again after the program runs.
  void SetUp() override {
    test::App();
    ZAM_REQUIRE_POSTGRES();
    PostgresServer& server = PostgresServer::Shared();
    database_ = server.CreateDatabase();
    // An empty name means no database could be made, and nothing after this may run.
    ASSERT_FALSE(database_.empty());
    demo::MakeDemoDirectory(dir_.path());
    QSqlQuery ddl(Db());
    for (const std::string& statement : Split(PostgresSchema())) {
      // The first statement the server refuses stops SetUp, and the failure shows that statement.
      ASSERT_TRUE(ddl.exec(QString::fromStdString(statement))) << statement;
    }
    CopyDemoRows();
    WriteSettings();
    before_ = Snapshot();
  }

  // Cuts the script on ';' and keeps only pieces that hold something other than whitespace. Text
  // after the last ';' is dropped. Example: "A; ;B;x" gives {"A", "B"}, because " " is all
  // whitespace and "x" has no closing ';'.
  static std::vector<std::string> Split(const std::string& script) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = script.find(';', start)) != std::string::npos; start = end + 1) {
      const std::string s = script.substr(start, end - start);
      if (s.find_first_not_of(" \n\r\t") != std::string::npos) out.push_back(s);
    }
    return out;
  }

  QSqlDatabase Db() { return PostgresServer::Shared().Admin(database_); }

  // The demo payroll database's rows (year 110), as on the server.
  void CopyDemoRows() {
    // A named connection keeps the SQLite file apart from Qt's default connection. The inner block
    // destroys every QSqlDatabase and QSqlQuery copy first, so removeDatabase finds the connection
    // no longer in use.
    const QString name = QStringLiteral("zam.test.demo");
    {
      QSqlDatabase demo = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      demo.setDatabaseName(QString::fromStdString((dir_ / demo::kPayrollDatabaseName).string()));
      ASSERT_TRUE(demo.open());
      for (const TBracketTable& t : kBracketTables) {
        QSqlQuery rows(demo);
        // The table name is copied by its data and length into the query text.
        ASSERT_TRUE(rows.exec(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(t.table.data(), 
                                                                                    static_cast<qsizetype>(t.table.size()))));
        QSqlQuery insert(Db());
        while (rows.next()) {
          QString marks;
          // One placeholder per column, e.g. three columns give "?,?,?". The insert therefore
          // depends on the demo table and the server table having the same column order.
          for (int i = 0; i < rows.record().count(); ++i) marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
          ASSERT_TRUE(insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                         .arg(QString::fromLatin1(t.table.data(), static_cast<qsizetype>(t.table.size())), marks)));
          // The values are bound by position, in the order the SQLite row returns its columns.
          for (int i = 0; i < rows.record().count(); ++i) insert.addBindValue(rows.value(i));
          ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
      }
      demo.close();
    }
    QSqlDatabase::removeDatabase(name);
  }

  void WriteSettings() {
    PostgresServer& server = PostgresServer::Shared();
    // QPSQL gets host, port, database, user and SSL mode lines. ODBC gets a single connection
    // string. Both get the password line, which the last test checks never reaches stderr.
    const TDatabaseSettings s = GetParam() == Path::Qpsql ? server.Postgres(database_) : server.OdbcString(database_);
    // The file is written in binary, so the "\r\n" line ends are written exactly as given.
    std::ofstream ini(dir_ / "bracket-update.ini", std::ios::binary | std::ios::trunc);
    ini << "[Database]\r\nDriver=" << s.Driver << "\r\nDbPassword=" << PostgresServer::kPassword << "\r\n";
    if (GetParam() == Path::Qpsql) {
      ini << "Host=" << s.Host << "\r\nPort=" << s.Port << "\r\nDatabase=" << s.Database << "\r\nUser=" << s.User
          << "\r\nSslMode=" << s.SslMode << "\r\n";
    } else {
      ini << "OdbcConnection=" << s.OdbcConnection << "\r\n";
    }
  }

  // Uses EXPECT rather than ASSERT, so a failing statement is reported with its SQL and the method
  // still returns whatever rows were read (none if exec failed). Each cell goes through Cell.
  Rows Query(const std::string& sql) {
    QSqlQuery q(Db());
    EXPECT_TRUE(q.exec(QString::fromStdString(sql))) << sql;
    Rows rows;
    while (q.next()) {
      std::vector<std::string> row;
      for (int i = 0; i < q.record().count(); ++i) row.push_back(Cell(q.value(i)));
      rows.push_back(row);
    }
    return rows;
  }

  // Each table is read ordered by its first two columns, so two snapshots compare equal however
  // the server happens to store the rows.
  std::map<std::string, Rows> Snapshot() {
    std::map<std::string, Rows> all;
    for (const TBracketTable& t : kBracketTables) {
      const std::string table(t.table);
      all[table] = Query("SELECT * FROM " + table + " ORDER BY 1, 2");
    }
    return all;
  }

  std::vector<std::string> Texts(const test::WindowRun& run) {
    std::vector<std::string> texts;
    for (const auto& box : run.boxes) texts.push_back(box.text);
    return texts;
  }

  // Holds the demo files, the databases and bracket-update.ini for the program under test.
  test::WorkDir dir_;
  std::string database_;
  // Filled at the end of SetUp, before the program has touched the server.
  std::map<std::string, Rows> before_;
};

TEST_P(ServerUpdateTest, ReplacesTheFiveTablesWithMillisecondBuildTimes) {
  // The run is bracketed by two clock readings. Every BUILD_TIME written must fall between them.
  // The comparisons are plain string comparisons, which follow time order only because both sides
  // use the same fixed-width layout.
  const std::string start = test::LocalTimeText();
  const test::WindowRun run = test::RunMainWindow({"bn1"});
  const std::string end = test::LocalTimeText();
  ASSERT_EQ(Texts(run), std::vector<std::string>{"資料更新完成！！"});
  for (const TBracketTable& t : kBracketTables) {
    const std::string table(t.table);
    SCOPED_TRACE(table);
    const Rows file = test::ReadDataFile(dir_ / std::string(t.dataFile));
    ASSERT_FALSE(file.empty());
    // The first row of a data file holds the field names, so a file of 205 rows should leave 204
    // rows in the table.
    EXPECT_EQ(Query("SELECT count(*) FROM " + table)[0][0], std::to_string(file.size() - 1));
    const Rows times = Query("SELECT to_char(min(BUILD_TIME), 'YYYY-MM-DD HH24:MI:SS.MS'), "
                             "to_char(max(BUILD_TIME), 'YYYY-MM-DD HH24:MI:SS.MS') FROM " + table);
    EXPECT_GE(times[0][0], start);
    EXPECT_LE(times[0][1], end);
  }
  // The amounts and rates of the new year exactly as the new year's database has them.
  const Rows health = Query("SELECT GRADE, DEP_CNT, INS_AMT::text, EMP_AMT::text, PREM_RATE::text FROM PER_HEALTHAMT2 "
                            "ORDER BY 1, 2");
  // printf('%.4f') on the SQLite side matches the text of numeric(19,4) on the server, e.g. 1234
  // appears as "1234.0000" on both. QueryRows prefixes each cell with its type, hence the
  // "integer:" and "text:" added here. PREM_RATE is compared as a double after dropping a
  // five-character prefix, so differences in how each side prints the number do not matter.
  const Rows expected = test::QueryRows(dir_ / demo::kNewBracketsDatabaseName,
                                        "SELECT GRADE, DEP_CNT, printf('%.4f', INS_AMT), printf('%.4f', EMP_AMT), "
                                        "PREM_RATE FROM PER_HEALTHAMT2 ORDER BY 1, 2");
  ASSERT_EQ(health.size(), expected.size());
  for (std::size_t i = 0; i < health.size(); ++i) {
    EXPECT_EQ("integer:" + health[i][0], expected[i][0]);
    EXPECT_EQ("text:" + health[i][2], expected[i][2]);
    EXPECT_EQ("text:" + health[i][3], expected[i][3]);
    EXPECT_EQ(std::stod(health[i][4]), std::stod(expected[i][4].substr(5)));
  }
}

TEST_P(ServerUpdateTest, FailuresLeaveEveryTableAsItWas) {
  // When labour2 has no fields, the health data file is deleted instead, so the third load fails.
  // The texts are the message boxes expected, in order.
  struct Case {
    const char* name;
    test::DataFileContent labour2;  // replaces mtPER_LABORAMT2; no fields: the third file goes instead
    std::vector<std::string> texts;
  };
  const std::string cancelled = "交易取消，請稍後重試...";
  // Two identical rows, so the second insert breaks the table's key.
  const test::DataFileContent duplicate{
      {{"GRADE", ftSmallint}, {"SAL_FROM", ftInteger}, {"INS_AMT", ftInteger}, {"EMP_AMT", ftInteger},
       {"COMP_AMT", ftInteger}},
      {{TVariant::FromSmallint(1), TVariant::FromInteger(1), TVariant::FromInteger(1), TVariant::FromInteger(1),
        TVariant::FromInteger(1)},
       {TVariant::FromSmallint(1), TVariant::FromInteger(1), TVariant::FromInteger(1), TVariant::FromInteger(1),
        TVariant::FromInteger(1)}}};
  const Case cases[] = {
      {"the third file missing", {}, {"mtPER_HEALTHAMT載入失敗，請檢查檔案是否存在或確認執行步驟後再試一次....", cancelled}},
      {"a value the column cannot take", {{{"GRADE", ftString, 10}}, {{TVariant::FromAnsi("abc")}}}, {cancelled}},
      {"a row the server refuses (duplicate key)", duplicate, {cancelled}},
      {"a row the server refuses (required column missing)",
       {{{"GRADE", ftSmallint}}, {{TVariant::FromSmallint(1)}}}, {cancelled}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All data files are rewritten in each case, so a file broken by the previous case does not
    // carry over.
    demo::WriteDataFiles(dir_.path());
    if (c.labour2.fields.empty()) {
      std::filesystem::remove(dir_ / "mtPER_HEALTHAMT");
    } else {
      test::WriteDataFile(dir_ / "mtPER_LABORAMT2", c.labour2);
    }
    const test::WindowRun run = test::RunMainWindow({"bn1"});
    EXPECT_EQ(Texts(run), c.texts);
    // Every failure closes the main window, so the windows are cleaned up before the next case.
    EXPECT_TRUE(run.mainWindowClosed);
    EXPECT_EQ(Snapshot(), before_);
    test::CleanUpWindows();
  }
}

TEST_P(ServerUpdateTest, KilledWhileRowsGoInLeavesEveryTableAsItWas) {
  test::DataFileContent content;
  // The table has 30000 rows so that inserting them takes long enough to kill the process part
  // way. GRADE runs up to 30000, which still fits in int16's 32767. Row 1 holds 20001, 20101,
  // 20001, 301, 600, 900, 1200, 1000.
  content.fields = {{"GRADE", ftSmallint}, {"SAL_FROM", ftInteger}, {"SAL_TO", ftInteger}, {"INS_AMT", ftInteger},
                    {"EMP_AMT0", ftInteger}, {"EMP_AMT1", ftInteger}, {"EMP_AMT2", ftInteger},
                    {"EMP_AMT3", ftInteger}, {"COMP_AMT", ftInteger}};
  for (int i = 1; i <= 30000; ++i) {
    std::vector<TVariant> row{TVariant::FromSmallint(static_cast<std::int16_t>(i))};
    for (int v : {20000 + i, 20100 + i, 20000 + i, 300 + i % 100, 600, 900, 1200, 1000})
      row.push_back(TVariant::FromInteger(v));
    content.rows.push_back(std::move(row));
  }
  test::WriteDataFile(dir_ / "mtPER_HEALTHAMT", content);
  const auto output = dir_ / "driver.out";
  test::TFileOpenWatch loaded(dir_ / "mtPER_HEALTHAMT");
  const pid_t pid = test::StartDriver(dir_.path(), output);
  ASSERT_GT(pid, 0);
  // The kill is timed off the watch on the health data file: the process is killed once that file
  // has been ClosedFor 200 ms, so it dies after the file is read rather than before.
  test::KillWhen(pid, [&] { return loaded.ClosedFor(std::chrono::milliseconds(200)); }, output);
  // The completion message must not appear in the driver's output.
  EXPECT_EQ(test::ReadAll(output).find("資料更新完成"), std::string::npos);
  EXPECT_EQ(Snapshot(), before_);
}

TEST_P(ServerUpdateTest, ReadAndSaveToolsWorkOnAServerTable) {
  // The numeric columns are cast to text so that the before and after comparison is exact.
  // BUILD_TIME is left out because the update rewrites it.
  const std::string columns = "GRADE, DEP_CNT, INS_AMT::text, PERSONS, EMP_AMT::text, COMP_AMT, PREM_RATE, MEMO";
  const Rows rows = Query("SELECT " + columns + " FROM PER_HEALTHAMT2 ORDER BY 1, 2");
  std::filesystem::remove(dir_ / "mtPER_HEALTHAMT2");
  // READ4 loads the server table and SAVE4 writes it to the data file that was deleted just
  // before.
  const test::WindowRun run = test::RunMainWindow({"btnREAD4", "btnSAVE4"});
  EXPECT_EQ(Texts(run), (std::vector<std::string>{"已經讀取", "已經存入"}));
  const Rows file = test::ReadDataFile(dir_ / "mtPER_HEALTHAMT2");
  ASSERT_EQ(file.size(), before_["PER_HEALTHAMT2"].size() + 1);
  // The server's own column names, in lower case.
  EXPECT_EQ(file[0][0], "grade");
  EXPECT_EQ(file[0][2], "ins_amt");
  // The rows come back through the update unchanged (BUILD_TIME aside).
  const test::WindowRun update = test::RunMainWindow({"bn1"});
  ASSERT_EQ(Texts(update), std::vector<std::string>{"資料更新完成！！"});
  EXPECT_EQ(Query("SELECT " + columns + " FROM PER_HEALTHAMT2 ORDER BY 1, 2"), rows);
}

TEST_P(ServerUpdateTest, TheUpdateCommandWorksWithoutADisplay) {
  QProcess process;
  // Every display variable is removed, so the command has to run without a GUI.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  process.setProcessEnvironment(env);
  process.start(QString::fromUtf8(ZAM_PROGRAM), {QStringLiteral("update"), QString::fromStdString(dir_.path().string())});
  // Waits up to 120 s for the update to finish.
  ASSERT_TRUE(process.waitForFinished(120000));
  const std::string err = process.readAllStandardError().toStdString();
  EXPECT_EQ(process.exitCode(), 0) << err;
  EXPECT_EQ(err.find(PostgresServer::kPassword), std::string::npos);
  EXPECT_EQ(Query("SELECT count(*) FROM PER_HEALTHAMT2")[0][0],
            std::to_string(test::ReadDataFile(dir_ / "mtPER_HEALTHAMT2").size() - 1));
  EXPECT_NE(Snapshot(), before_);
}

// Every test runs once per Path. PathName gives the instances the suffixes "Qpsql" and "Odbc".
INSTANTIATE_TEST_SUITE_P(Drivers, ServerUpdateTest, ::testing::Values(Path::Qpsql, Path::Odbc), PathName);

}  // namespace
}  // namespace zam

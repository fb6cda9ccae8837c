// The update command end to end: the real program in a process of its own
// over real demo payroll directories (SQLite databases, data files), and
// the window's automatic backup.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bracket_test_support.h"
#include "brackets/bracket_tables.h"
#include "brackets/bracket_tools.h"
#include "db/ado_connection.h"
#include "db/payroll_connection.h"
#include "demo/demo_dir.h"
#include "memtable/mem_table.h"
#include "tablefile/binary_stream_format.h"

namespace zam {
namespace {

namespace fs = std::filesystem;
using test::Rows;
using test::RowsWithoutBuildTime;

// Names inside each demo directory. kNewDb holds the new year's rows that a successful update must
// leave in kPayrollDb.
constexpr char kPayrollDb[] = "QUILLBANK.mdb";
constexpr char kNewDb[] = "brackets-111.db";
const std::string kDone = "資料更新完成！！";
const std::string kCancelled = "交易取消，請稍後重試...";

// exitCode stays -1 when the process did not end or ended by a crash.
struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs in workDir, so relative directory arguments such as "a" resolve against it. After 300 s
// without an end, the process is killed and a Result with exitCode -1 is returned.
Result RunCommand(const std::vector<std::string>& args, const fs::path& workDir) {
  QProcess process;
  process.setProgram(QString::fromUtf8(ZAM_PROGRAM));
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  process.setArguments(list);
  process.setWorkingDirectory(QString::fromStdString(workDir.string()));
  // No display: the command must not need one.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  process.setProcessEnvironment(env);
  process.start();
  Result r;
  if (!process.waitForFinished(300000)) {
    ADD_FAILURE() << "the command did not end";
    process.kill();
    process.waitForFinished();
    return r;
  }
  // A crash is reported as -1, so it can never pass for exit code 0, 1 or 2.
  r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = process.readAllStandardOutput().toStdString();
  r.err = process.readAllStandardError().toStdString();
  return r;
}

// Reads the whole file, so a byte-for-byte comparison shows that nothing was written to it.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Splits on '\n' and drops any text after the last newline. For example, "x\ny" gives {"x"}. A
// '\r' before a newline stays in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Returns nothing when backup is missing, and also when backup is a file, as the tests that block
// the backup make it.
std::vector<fs::path> BackupFolders(const fs::path& dir) {
  std::vector<fs::path> folders;
  if (fs::is_directory(dir / "backup"))
    for (const auto& entry : fs::directory_iterator(dir / "backup")) folders.push_back(entry.path());
  return folders;
}

class UpdateCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    // Three separate demo directories, so one run can update several directories and show whether
    // a failure in one spills into the others.
    for (const char* name : {"a", "b", "c"}) demo::MakeDemoDirectory(Dir(name));
  }
  void TearDown() override { test::CleanUpWindows(); }

  fs::path Dir(const std::string& name) const { return work_ / name; }
  fs::path Db(const std::string& name) const { return Dir(name) / kPayrollDb; }

  // Every table holds the new year's rows.
  void ExpectUpdated(const std::string& name) {
    for (const TBracketTable& t : kBracketTables) {
      const std::string table(t.table);
      EXPECT_EQ(RowsWithoutBuildTime(Db(name), table), RowsWithoutBuildTime(Dir(name) / kNewDb, table))
          << name << " " << table;
    }
  }

  test::WorkDir work_;
};

TEST_F(UpdateCommandTest, UpdatesEveryDirectoryInTurnWithABackupOfEach) {
  const Result r = RunCommand({"update", "a", "b", "c"}, work_.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // One completion line per directory, in argument order.
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{kDone, kDone, kDone}));
  for (const char* name : {"a", "b", "c"}) {
    ExpectUpdated(name);
    EXPECT_NE(r.out.find(Dir(name).string() + "\n"), std::string::npos) << r.out;
    ASSERT_EQ(BackupFolders(Dir(name)).size(), 1u) << name;
    EXPECT_NE(r.out.find("  backup: " + BackupFolders(Dir(name))[0].string() + "\n"), std::string::npos);
  }
  // The two columns are the row counts before and after the update: 204 rows replaced by 200.
  EXPECT_NE(r.out.find("  PER_HEALTHAMT2             204           200\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  outcome: updated\n"), std::string::npos) << r.out;
}

TEST_F(UpdateCommandTest, AFailingDirectoryChangesNothingThereAndDoesNotStopTheNext) {
  fs::remove(Dir("b") / "mtPER_HEALTHAMT");
  const std::string before = Bytes(Db("b"));
  // --no-backup keeps a from getting a backup folder, which is checked below.
  const Result r = RunCommand({"update", "--no-backup", "a", "b", "c"}, work_.path());
  EXPECT_EQ(r.exitCode, 1);
  // a's success, then b's load error and cancellation, then c's success.
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{
                              kDone, "mtPER_HEALTHAMT載入失敗，請檢查檔案是否存在或確認執行步驟後再試一次....",
                              kCancelled, kDone}));
  EXPECT_EQ(Bytes(Db("b")), before);
  ExpectUpdated("a");
  ExpectUpdated("c");
  EXPECT_TRUE(BackupFolders(Dir("a")).empty());
  // The failing directory reports its tables as they stand.
  EXPECT_NE(r.out.find("  PER_HEALTHAMT2             204           204\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  outcome: not updated (nothing changed)\n"), std::string::npos) << r.out;
}

TEST_F(UpdateCommandTest, CheckRunsTheWholeUpdateAndLeavesEveryByteAsItWas) {
  // An orvex.ini whose Root1 is out of date: the update would rewrite it.
  std::ofstream(Dir("a") / "orvex.ini", std::ios::binary | std::ios::trunc) << "[File]\r\nRoot=QUILLBANK.mdb\r\n";
  const std::string db = Bytes(Db("a"));
  const std::string ini = Bytes(Dir("a") / "orvex.ini");

  const Result r = RunCommand({"update", "--check", "a"}, work_.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Bytes(Db("a")), db);
  EXPECT_EQ(Bytes(Dir("a") / "orvex.ini"), ini);
  EXPECT_TRUE(BackupFolders(Dir("a")).empty());
  for (const TBracketTable& t : kBracketTables) {
    const std::string table(t.table);
    char line[160];
    // Builds the expected report line: the name padded to 16 columns, then the before and after
    // counts each right-aligned in 13. For PER_HEALTHAMT2 with 204 and 200, that gives 2+1+10
    // spaces before "204".
    std::snprintf(line, sizeof line, "  %-16s %13zu %13zu\n", table.c_str(), test::TableRows(Db("a"), table).size(),
                  test::TableRows(Dir("a") / kNewDb, table).size());
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  EXPECT_NE(r.out.find("  orvex.ini would get: [File] Root1=" + Dir("a").string() + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  outcome: would be updated: every row accepted by the database"), std::string::npos);

  // A row the database refuses is reported, and still nothing changes.
  test::Exec(Db("a"), "CREATE TRIGGER refuse BEFORE INSERT ON PER_PENSION BEGIN SELECT RAISE(ABORT, 'no'); END");
  const std::string refusing = Bytes(Db("a"));
  const Result refused = RunCommand({"update", "--check", "a"}, work_.path());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(Lines(refused.err), std::vector<std::string>{kCancelled});
  EXPECT_NE(refused.out.find("  outcome: would not be updated (rolled back, nothing changed): "), std::string::npos)
      << refused.out;
  EXPECT_EQ(Bytes(Db("a")), refusing);
}

TEST_F(UpdateCommandTest, FromReadsTheDataFilesOfAnotherFolder) {
  for (const TBracketTable& t : kBracketTables) fs::remove(Dir("b") / std::string(t.dataFile));
  // --from is given as a separate argument here and as --from=a below. Relative "a" resolves
  // against work_, the working directory.
  const Result r = RunCommand({"update", "--from", Dir("a").string(), "b"}, work_.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ExpectUpdated("b");
  const Result same = RunCommand({"update", "--no-backup", "--from=a", "c"}, work_.path());
  EXPECT_EQ(same.exitCode, 0) << same.err;
  ExpectUpdated("c");
}

TEST_F(UpdateCommandTest, TheBackupHoldsTheReplacedRowsAndRestoresThem) {
  std::map<std::string, Rows> before;
  for (const TBracketTable& t : kBracketTables) before[std::string(t.table)] = test::TableRows(Db("a"), std::string(t.table));
  // The same tables through the export tools' steps, for comparison.
  fs::create_directory(work_ / "export");
  {
    // The tables are exported with the same ReadBracketTable and SaveTableFile steps, for
    // comparison with the backup files. The block closes the connection before the command runs.
    TADOConnection connection;
    connection.SetConnectionString(AnsiToWide(PayrollConnectionString(Db("a").string(), kDefaultDatabasePassword)));
    connection.Open();
    TzamBinaryStreamFormat format;
    TzamMemTable table;
    table.SetDefaultFormat(&format);
    for (const TBracketTable& t : kBracketTables) {
      ReadBracketTable(connection, table, t);
      table.SaveTableFile(Utf8ToAnsi((work_ / "export" / std::string(t.dataFile)).string()));
    }
  }

  const Result r = RunCommand({"update", "a"}, work_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectUpdated("a");
  const std::vector<fs::path> folders = BackupFolders(Dir("a"));
  ASSERT_EQ(folders.size(), 1u);
  // The backup folder's name must have the length of a YYYYMMDD-HHMMSS stamp, i.e. 15 characters.
  EXPECT_EQ(folders[0].filename().string().size(), std::string("YYYYMMDD-HHMMSS").size()) << folders[0];
  for (const TBracketTable& t : kBracketTables) {
    const std::string file(t.dataFile);
    const Rows backup = test::ReadDataFile(folders[0] / file);
    EXPECT_EQ(backup, test::ReadDataFile(work_ / "export" / file)) << file;
    // One more row than the table, because the file starts with the field names.
    EXPECT_EQ(backup.size(), before[std::string(t.table)].size() + 1) << file;  // the field names first
  }

  // The backup folder is used as --from, so its files are loaded back into a. --no-backup keeps a
  // second backup folder from being made.
  const Result restore = RunCommand({"update", "--from", folders[0].string(), "--no-backup", "a"}, work_.path());
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  for (const TBracketTable& t : kBracketTables) {
    const std::string table(t.table);
    Rows expected = before[table];
    Rows actual = test::TableRows(Db("a"), table);
    const auto columns = test::TableColumns(Db("a"), table);
    // Finds the BUILD_TIME column by name and clears it on both sides. If the column were absent,
    // the index would equal columns.size() and at() would throw std::out_of_range.
    const auto stamp = static_cast<std::size_t>(
        std::find(columns.begin(), columns.end(), "BUILD_TIME") - columns.begin());
    for (Rows* rows : {&expected, &actual})
      for (auto& row : *rows) row.at(stamp).clear();
    EXPECT_EQ(actual, expected) << table;
  }
}

TEST_F(UpdateCommandTest, AFailedBackupCancelsBeforeAnythingChanged) {
  // A file where the backup folder would go: no user can make the folder.
  std::ofstream(Dir("a") / "backup") << "in the way";
  const std::string before = Bytes(Db("a"));
  const Result r = RunCommand({"update", "a"}, work_.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"資料庫備份失敗，未更新任何資料。", kCancelled}));
  EXPECT_EQ(Bytes(Db("a")), before);

  // Backup=0 in bracket-update.ini, or --no-backup, turns the backup off.
  std::ofstream(Dir("a") / "bracket-update.ini") << "[Update]\r\nBackup=0\r\n";
  EXPECT_EQ(RunCommand({"update", "a"}, work_.path()).exitCode, 0);
  ExpectUpdated("a");
  std::ofstream(Dir("b") / "backup") << "in the way";
  EXPECT_EQ(RunCommand({"update", "--no-backup", "b"}, work_.path()).exitCode, 0);
  ExpectUpdated("b");
}

TEST_F(UpdateCommandTest, JsonReportsEveryDirectory) {
  // Without mtPER_PENSION, b fails on its fifth load, while a succeeds.
  fs::remove(Dir("b") / "mtPER_PENSION");
  const Result r = RunCommand({"update", "--json", "a", "b"}, work_.path());
  EXPECT_EQ(r.exitCode, 1);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
  const QJsonArray dirs = doc.object()["directories"].toArray();
  ASSERT_EQ(dirs.size(), 2);

  const QJsonObject a = dirs[0].toObject();
  EXPECT_EQ(a["path"].toString().toStdString(), Dir("a").string());
  EXPECT_TRUE(a["updated"].toBool());
  EXPECT_EQ(a["messages"].toArray(), QJsonArray{QString::fromStdString(kDone)});
  EXPECT_EQ(a["backup"].toString().toStdString(), BackupFolders(Dir("a")).at(0).string());
  EXPECT_FALSE(a.contains("dryRun"));
  const QJsonArray tables = a["tables"].toArray();
  ASSERT_EQ(tables.size(), 5);
  for (int i = 0; i < 5; ++i) {
    const std::string table(kBracketTables[static_cast<std::size_t>(i)].table);
    const QJsonObject t = tables[i].toObject();
    EXPECT_EQ(t["name"].toString().toStdString(), table);
    EXPECT_EQ(t["rowsAfter"].toInt(), static_cast<int>(test::TableRows(Db("a"), table).size()));
    // b was never changed and started from the same demo data as a, so b's current counts are a's
    // counts before the update.
    EXPECT_EQ(t["rowsBefore"].toInt(), static_cast<int>(test::TableRows(Db("b"), table).size()));
  }

  const QJsonObject b = dirs[1].toObject();
  EXPECT_FALSE(b["updated"].toBool());
  EXPECT_EQ(b["messages"].toArray(),
            (QJsonArray{QString::fromUtf8("mtPER_PENSION載入失敗，請檢查檔案是否存在或確認執行步驟後再試一次...."),
                        QString::fromStdString(kCancelled)}));
  // PER_PENSION is the fifth table in kBracketTables. Its counts match because b was not changed.
  const QJsonObject pension = b["tables"].toArray()[4].toObject();
  EXPECT_EQ(pension["rowsAfter"], pension["rowsBefore"]);

  const Result check = RunCommand({"update", "--check", "--json", "c"}, work_.path());
  EXPECT_EQ(check.exitCode, 0);
  // A dry run reports updated as true but has no backup path and no messages.
  const QJsonObject c = QJsonDocument::fromJson(QByteArray::fromStdString(check.out))["directories"][0].toObject();
  EXPECT_TRUE(c["dryRun"].toBool());
  EXPECT_TRUE(c["updated"].toBool());
  EXPECT_TRUE(c["backup"].isNull());
  EXPECT_EQ(c["messages"].toArray(), QJsonArray{});
  EXPECT_EQ(c["tables"].toArray()[3].toObject()["rowsAfter"].toInt(), 200);
}

TEST_F(UpdateCommandTest, ConnectionFailuresAndMissingDirectoriesFailThatDirectory) {
  // a's Root names a database that does not exist, so a fails at its connection, and "nowhere"
  // fails at its directory. c still runs.
  std::ofstream(Dir("a") / "orvex.ini", std::ios::trunc) << "[File]\r\nRoot=missing.mdb\r\n";
  const Result r = RunCommand({"update", "a", "nowhere", "c"}, work_.path());
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> err = Lines(r.err);
  ASSERT_EQ(err.size(), 4u) << r.err;
  EXPECT_EQ(err[0], "資料庫連線錯誤，請重新設定資料庫連線...");
  EXPECT_FALSE(err[1].empty());  // the roll back's error, as the default error report shows it
  // rfind(..., 0) == 0 checks that the line starts with the text, whatever follows it.
  EXPECT_EQ(err[2].rfind("Cannot open directory \"" + (work_ / "nowhere").string() + "\"", 0), 0u) << err[2];
  EXPECT_EQ(err[3], kDone);
  ExpectUpdated("c");
}

TEST(UpdateCommandUsage, BadCommandLinesExitWithTwoAndDoNothing) {
  test::WorkDir dir;
  demo::MakeDemoDirectory(dir.path());
  const std::string before = Bytes(dir / kPayrollDb);
  // Each of these argument lists is malformed in its own way: an unknown option, a missing value,
  // a repeated --from, an unknown short option, an empty --from= value, or an unknown command.
  const std::vector<std::vector<std::string>> cases = {
      {"update", "--bogus"}, {"update", "--from"},         {"update", "--from", "x", "--from", "y"},
      {"update", "-c"},      {"update", ".", "--from="}, {"frobnicate"},
  };
  for (const auto& args : cases) {
    const Result r = RunCommand(args, dir.path());
    // Exit code 2, nothing on stdout and the usage text on stderr.
    EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: bracket-update"), std::string::npos) << ::testing::PrintToString(args);
  }
  // --help prints the same usage, but to stdout and with exit code 0.
  const Result help = RunCommand({"update", "--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: bracket-update"), std::string::npos);
  // None of the bad command lines may change the database.
  EXPECT_EQ(Bytes(dir / kPayrollDb), before);
}

// The window makes the same backup before its update.
TEST(WindowBackup, TheUpdateButtonBacksUpFirstUnlessTurnedOff) {
  test::App();
  {
    test::WorkDir dir;
    demo::MakeDemoDirectory(dir.path());
    const test::WindowRun run = test::RunMainWindow({"bn1"});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, kDone);
    const std::vector<fs::path> folders = BackupFolders(dir.path());
    ASSERT_EQ(folders.size(), 1u);
    // The backup holds one data file for each bracket table.
    for (const TBracketTable& t : kBracketTables) EXPECT_TRUE(fs::exists(folders[0] / std::string(t.dataFile)));
  }
  {
    test::WorkDir dir;
    demo::MakeDemoDirectory(dir.path());
    std::ofstream(dir / "backup") << "in the way";
    const auto before = test::Snapshot(dir / kPayrollDb);
    const test::WindowRun run = test::RunMainWindow({"bn1"});
    std::vector<std::string> texts;
    for (const test::BoxSeen& box : run.boxes) texts.push_back(box.text);
    // The blocked backup cancels the update and closes the window, and the database snapshot stays
    // as it was.
    EXPECT_EQ(texts, (std::vector<std::string>{"資料庫備份失敗，未更新任何資料。", kCancelled}));
    EXPECT_TRUE(run.mainWindowClosed);
    EXPECT_EQ(test::Snapshot(dir / kPayrollDb), before);
    test::CleanUpWindows();
  }
  {
    test::WorkDir dir;
    demo::MakeDemoDirectory(dir.path());
    std::ofstream(dir / "bracket-update.ini") << "[Update]\r\nBackup=0\r\n";
    const test::WindowRun run = test::RunMainWindow({"bn1"});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, kDone);
    // With Backup=0, no backup folder is made at all.
    EXPECT_FALSE(fs::exists(dir / "backup"));
  }
}

}  // namespace
}  // namespace zam

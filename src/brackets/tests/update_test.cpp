// The Update button end to end: real SQLite databases, real data files,
// the main window offscreen with its message boxes answered.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bracket_test_support.h"
#include "brackets/bracket_tables.h"
#include "db/tests/full_file_system.h"
#include "dataset/date_time.h"
#include "demo/demo_dir.h"
#include "platform/clock.h"

namespace zam {
namespace {

using test::BoxSeen;
using test::Rows;
using test::WindowRun;

constexpr char kPayrollDb[] = "QUILLBANK.mdb";
constexpr char kNewDb[] = "brackets-111.db";
const std::string kTitle = "勞保/健保/勞退 級距更新程式";

using test::RowsWithoutBuildTime;

// Returns BUILD_TIME of each row in rowid order, so the list follows insertion order. The values
// keep the typed form QueryRows yields, which is why callers compare them with "text:"-prefixed
// times.
std::vector<std::string> BuildTimes(const std::filesystem::path& db, const std::string& table) {
  std::vector<std::string> times;
  for (const auto& row : test::QueryRows(db, "SELECT BUILD_TIME FROM " + table + " ORDER BY rowid"))
    times.push_back(row[0]);
  return times;
}

// Message box texts in the order the boxes were shown, so a test can check the whole sequence, and
// its length, in one comparison.
std::vector<std::string> Texts(const WindowRun& run) {
  std::vector<std::string> texts;
  for (const BoxSeen& box : run.boxes) texts.push_back(box.text);
  return texts;
}

class UpdateTest : public ::testing::Test {
 protected:
  // The snapshot is taken after the demo directory exists, so before_ is the payroll database as
  // every test starts with it. Tests that expect no change compare against it.
  void SetUp() override {
    test::App();
    demo::MakeDemoDirectory(dir_.path());
    before_ = test::Snapshot(dir_ / kPayrollDb);
  }
  // Only runs once per test, so a test that runs the window several times in its own directories
  // cleans up itself.
  void TearDown() override { test::CleanUpWindows(); }

  std::filesystem::path Payroll() const { return dir_ / kPayrollDb; }
  // n indexes kBracketTables and must be below its size. The tests show index 0 feeds
  // PER_LABORAMT, 2 feeds PER_HEALTHAMT and 4 feeds PER_PENSION.
  std::filesystem::path DataFile(int n) const { return dir_ / std::string(kBracketTables[static_cast<std::size_t>(n)].dataFile); }

  // The run ended on the cancellation path with the database untouched
  // and the program ended.
  void ExpectCancelled(const WindowRun& run, const std::vector<std::string>& texts) {
    EXPECT_EQ(Texts(run), texts);
    for (const BoxSeen& box : run.boxes) {
      EXPECT_EQ(box.icon, QMessageBox::NoIcon) << box.text;
      EXPECT_EQ(box.title, kTitle);
    }
    // Guards back() below, which would be undefined on an empty list.
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_FALSE(run.boxes.back().waitWindowUp) << "the wait window goes before the cancellation message";
    EXPECT_TRUE(run.mainWindowClosed);
    EXPECT_FALSE(run.waitWindowUp);
    EXPECT_FALSE(run.hourglass);
    // The cancellation path must leave every table exactly as before_, which shows the transaction
    // was rolled back.
    EXPECT_EQ(test::Snapshot(Payroll()), before_);
  }

  test::WorkDir dir_;
  std::map<std::string, Rows> before_;
};

TEST_F(UpdateTest, ReplacesTheFiveTablesStampsEveryRowAndEndsTheProgram) {
  // The start and end times bracket the run. Every stamp must fall between them, which works as a
  // string comparison because the format is fixed width and ordered from year down to
  // milliseconds.
  const std::string start = test::LocalTimeText();
  const WindowRun run = test::RunMainWindow({"bn1"});
  const std::string end = test::LocalTimeText();

  ASSERT_EQ(Texts(run), std::vector<std::string>{"資料更新完成！！"});
  EXPECT_EQ(run.boxes[0].title, kTitle);
  EXPECT_EQ(run.boxes[0].icon, QMessageBox::NoIcon);
  EXPECT_FALSE(run.boxes[0].waitWindowUp) << "the wait window disappears while the closing message is up";
  EXPECT_TRUE(run.mainWindowClosed);
  EXPECT_FALSE(run.waitWindowUp);
  EXPECT_FALSE(run.hourglass);

  for (const TBracketTable& t : kBracketTables) {
    const std::string table(t.table);
    // The rows of the new year in file order, every column but BUILD_TIME
    // as the database held them, MEMO included.
    EXPECT_EQ(RowsWithoutBuildTime(Payroll(), table), RowsWithoutBuildTime(dir_ / kNewDb, table)) << table;
    const auto times = BuildTimes(Payroll(), table);
    ASSERT_FALSE(times.empty()) << table;
    // Rows are stamped as they are inserted, so stamps in rowid order never decrease.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << table;
    EXPECT_GE(times.front(), "text:" + start) << table;
    EXPECT_LE(times.back(), "text:" + end) << table;
    // The width check keeps the string comparisons above meaningful. A stamp such as
    // "text:2022-01-03 09:00:00.000" is 28 characters, and a shorter format could compare wrongly
    // against start or end.
    EXPECT_EQ(times.front().size(), std::string("text:2022-01-03 09:00:00.000").size()) << times.front();
  }
  // A fixed count ties the check to the demo data file for PER_HEALTHAMT2.
  EXPECT_EQ(test::TableRows(Payroll(), "PER_HEALTHAMT2").size(), 200u);
}

TEST_F(UpdateTest, SubsetOfColumnsInOtherLetterCaseLeavesTheRestToTheDatabase) {
  // Lower and mixed case names; no SAL_TO and no MEMO; a BUILD_TIME of its own.
  test::DataFileContent content;
  content.fields = {{"grade", ftSmallint},  {"Sal_From", ftInteger}, {"ins_amt", ftFloat},
                    {"EMP_amt", ftInteger}, {"comp_AMT", ftInteger}, {"build_time", ftDateTime}};
  // A stamp from the year 2000, carried in the data file. The loop at the end shows the update
  // replaced it with the time of the run.
  const double old = EncodeDateTime({2000, 1, 2, 3, 4, 5, 6});
  content.rows = {{TVariant::FromSmallint(1), TVariant::FromInteger(100), TVariant::FromDouble(1000),
                   TVariant::FromInteger(23), TVariant::FromInteger(80), TVariant::FromDate(old)},
                  {TVariant::FromSmallint(2), TVariant::FromInteger(200), TVariant::FromDouble(2000), TVariant::Null(),
                   TVariant::FromInteger(160), TVariant::FromDate(old)}};
  content.rows[1][3] = TVariant::FromInteger(46);
  test::WriteDataFile(DataFile(0), content);

  const std::string start = test::LocalTimeText();
  const WindowRun run = test::RunMainWindow({"bn1"});
  ASSERT_EQ(Texts(run), std::vector<std::string>{"資料更新完成！！"});

  // Columns absent from the file take the database's own values: SAL_TO reads back as null and
  // MEMO as an empty text. ins_amt was written as the double 1000 and reads back as integer:1000.
  const Rows rows = test::QueryRows(
      Payroll(), "SELECT GRADE, SAL_FROM, SAL_TO, INS_AMT, EMP_AMT, COMP_AMT, MEMO FROM PER_LABORAMT ORDER BY rowid");
  const Rows expected = {{"integer:1", "integer:100", "null:", "integer:1000", "integer:23", "integer:80", "text:"},
                         {"integer:2", "integer:200", "null:", "integer:2000", "integer:46", "integer:160", "text:"}};
  EXPECT_EQ(rows, expected);
  for (const std::string& time : BuildTimes(Payroll(), "PER_LABORAMT")) EXPECT_GE(time, "text:" + start);
}

TEST_F(UpdateTest, DataFileWithoutRowsEmptiesItsTable) {
  test::DataFileContent content;
  content.fields = {{"GRADE", ftSmallint}, {"PEN_WAGE", ftInteger}};
  // Fields but no rows: the update must still clear PER_PENSION.
  test::WriteDataFile(DataFile(4), content);
  // No BUILD_TIME either: with no rows nothing asks for it.
  test::Exec(Payroll(), "ALTER TABLE PER_PENSION DROP COLUMN BUILD_TIME");

  const WindowRun run = test::RunMainWindow({"bn1"});
  ASSERT_EQ(Texts(run), std::vector<std::string>{"資料更新完成！！"});
  EXPECT_TRUE(test::TableRows(Payroll(), "PER_PENSION").empty());
  // PER_HEALTHAMT still holds its 50 rows, so the empty file did not stop the other tables from
  // being updated.
  EXPECT_EQ(test::TableRows(Payroll(), "PER_HEALTHAMT").size(), 50u);
}

TEST_F(UpdateTest, MissingThirdDataFileRollsBackEverything) {
  // Index 2 is the file for PER_HEALTHAMT, so loading stops with that table's failure message
  // before any table is replaced.
  std::filesystem::remove(DataFile(2));
  const WindowRun run = test::RunMainWindow({"bn1"});
  ExpectCancelled(
      run, {"mtPER_HEALTHAMT載入失敗，請檢查檔案是否存在或確認執行步驟後再試一次....", "交易取消，請稍後重試..."});
  ASSERT_EQ(run.boxes.size(), 2u);
  // The load failure box is shown while the wait window and hourglass are still up. Only the later
  // cancellation box comes after they are gone.
  EXPECT_TRUE(run.boxes[0].waitWindowUp) << "the load failure message comes over the wait window";
  EXPECT_TRUE(run.boxes[0].hourglass);
}

// Failures after the data files loaded: the cancellation message alone.
struct FailureCase {
  const char* name;
  void (*prepare)(const std::filesystem::path& dir);
  // When true, the expected texts start with the mtPER_LABORAMT2 load failure message, before the
  // cancellation message.
  bool loadFailure;  // a load failure message for mtPER_LABORAMT2 comes first
};

// Writes straight over the demo file of that name in dir, replacing its content.
void WriteLabour2(const std::filesystem::path& dir, const test::DataFileContent& content) {
  test::WriteDataFile(dir / "mtPER_LABORAMT2", content);
}

// Each prepare function runs on a fresh demo directory before Update is pressed. Cases with
// loadFailure false load their files but fail later, while writing to the database.
const FailureCase kFailures[] = {
    {"a field the table lacks",
     [](const std::filesystem::path& dir) {
       // BONUS is not a column of the target table, so inserting the row fails.
       WriteLabour2(dir, {{{"GRADE", ftSmallint}, {"BONUS", ftInteger}},
                          {{TVariant::FromSmallint(1), TVariant::FromInteger(5)}}});
     },
     false},
    {"a value the column cannot take",
     [](const std::filesystem::path& dir) {
       WriteLabour2(dir, {{{"GRADE", ftString, 10}}, {{TVariant::FromAnsi("abc")}}});
     },
     false},
    {"a value out of the column's range",
     [](const std::filesystem::path& dir) {
       WriteLabour2(dir, {{{"GRADE", ftInteger}}, {{TVariant::FromInteger(70000)}}});
     },
     false},
    {"a row the table refuses (required column missing)",
     [](const std::filesystem::path& dir) {
       // Only GRADE is given, so the insert lacks the other columns the table requires.
       WriteLabour2(dir, {{{"GRADE", ftSmallint}}, {{TVariant::FromSmallint(1)}}});
     },
     false},
    {"a duplicate key",
     [](const std::filesystem::path& dir) {
       // Two identical rows, so the second insert breaks the table's key.
       const test::DataFileContent content{
           {{"GRADE", ftSmallint},
            {"SAL_FROM", ftInteger},
            {"INS_AMT", ftInteger},
            {"EMP_AMT", ftInteger},
            {"COMP_AMT", ftInteger}},
           {{TVariant::FromSmallint(1), TVariant::FromInteger(1), TVariant::FromInteger(1), TVariant::FromInteger(1),
             TVariant::FromInteger(1)},
            {TVariant::FromSmallint(1), TVariant::FromInteger(1), TVariant::FromInteger(1), TVariant::FromInteger(1),
             TVariant::FromInteger(1)}}};
       WriteLabour2(dir, content);
     },
     false},
    {"a table without BUILD_TIME",
     [](const std::filesystem::path& dir) {
       // PER_PENSION keeps its rows here, so stamping them finds no BUILD_TIME column. This is
       // unlike the empty-table case above, where no rows means no stamping.
       test::Exec(dir / kPayrollDb, "ALTER TABLE PER_PENSION DROP COLUMN BUILD_TIME");
     },
     false},
    {"a delete the database refuses",
     [](const std::filesystem::path& dir) {
       // The trigger aborts any DELETE on PER_HEALTHAMT2, so clearing that table fails inside the
       // transaction.
       test::Exec(dir / kPayrollDb,
                  "CREATE TRIGGER keep BEFORE DELETE ON PER_HEALTHAMT2 BEGIN SELECT RAISE(ABORT, 'kept'); END");
     },
     false},
    {"a data file that is not a table file",
     [](const std::filesystem::path& dir) {
       std::ofstream(dir / "mtPER_LABORAMT2", std::ios::binary | std::ios::trunc) << "TPF0 not a table";
     },
     true},
    {"a data file that is a FIFO",
     [](const std::filesystem::path& dir) {
       std::filesystem::remove(dir / "mtPER_LABORAMT2");
       // ASSERT_EQ can be used here because the lambda returns void.
       ASSERT_EQ(::mkfifo((dir / "mtPER_LABORAMT2").c_str(), 0644), 0);
     },
     true},
    {"a data file that is a device",
     [](const std::filesystem::path& dir) {
       std::filesystem::remove(dir / "mtPER_LABORAMT2");
       // Reading through the link gives endless zero bytes rather than a table file.
       std::filesystem::create_symlink("/dev/zero", dir / "mtPER_LABORAMT2");
     },
     true},
    {"an empty data file",
     [](const std::filesystem::path& dir) {
       // The temporary stream, opened with trunc, leaves a zero-byte file.
       std::ofstream(dir / "mtPER_LABORAMT2", std::ios::binary | std::ios::trunc);
     },
     true},
};

TEST_F(UpdateTest, FailuresRollBackAndShowTheCancellationMessage) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case.
    test::WorkDir dir;
    demo::MakeDemoDirectory(dir.path());
    c.prepare(dir.path());
    // Taken after prepare, so a dropped column or an added trigger is part of the expected state.
    const auto before = test::Snapshot(dir / kPayrollDb);

    const WindowRun run = test::RunMainWindow({"bn1"});
    std::vector<std::string> texts;
    if (c.loadFailure) texts.push_back("mtPER_LABORAMT2載入失敗，請檢查檔案是否存在或確認執行步驟後再試一次....");
    texts.push_back("交易取消，請稍後重試...");
    EXPECT_EQ(Texts(run), texts);
    EXPECT_TRUE(run.mainWindowClosed);
    EXPECT_FALSE(run.waitWindowUp);
    EXPECT_FALSE(run.hourglass);
    EXPECT_EQ(test::Snapshot(dir / kPayrollDb), before);
    // Needed inside the loop, because TearDown runs only once after all the cases.
    test::CleanUpWindows();
  }
}

// A disk that fills up during the update: SQLite rolls the transaction
// back itself, so the update ends on its normal cancellation path.
TEST_F(UpdateTest, FullDiskCancelsTheUpdate) {
  const std::filesystem::path full = dir_ / "full";
  std::filesystem::create_directory(full);
  std::uintmax_t demoBytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    if (entry.is_regular_file()) demoBytes += entry.file_size();
  // The limit is the demo files' size plus 16 KiB. For example, 300000 demo bytes give a
  // 316384-byte disk: the copy fits, and Fill then takes up the rest before the run.
  test::FullFileSystem disk(full.string(), static_cast<unsigned long>(demoBytes + 16 * 1024));
  demo::MakeDemoDirectory(full);
  // The backup made before the update goes to a disk with room.
  std::filesystem::create_directory(dir_ / "backup-room");
  // The backup directory is a link to a directory outside the limited disk, so only the update
  // itself runs out of space.
  std::filesystem::create_directory_symlink(dir_ / "backup-room", full / "backup");
  const auto before = test::Snapshot(full / kPayrollDb);
  const std::filesystem::path previous = std::filesystem::current_path();
  // The program works in the current directory, so the run happens on the full disk. The previous
  // directory is restored after Release.
  std::filesystem::current_path(full);
  disk.Fill();
  const WindowRun run = test::RunMainWindow({"bn1"});
  disk.Release();
  std::filesystem::current_path(previous);

  EXPECT_EQ(Texts(run), std::vector<std::string>{"交易取消，請稍後重試..."});
  EXPECT_TRUE(run.mainWindowClosed);
  EXPECT_FALSE(run.waitWindowUp);
  EXPECT_FALSE(run.hourglass);
  EXPECT_EQ(test::Snapshot(full / kPayrollDb), before);
}

TEST_F(UpdateTest, ConnectionFailureLeavesTheWaitWindowAndTheMainWindowUp) {
  {
    std::ofstream ini(dir_ / "orvex.ini", std::ios::binary | std::ios::trunc);
    // Root names a database that does not exist, and Root1 points at the test directory. The lines
    // end in CRLF.
    ini << "[File]\r\nRoot=missing.mdb\r\nRoot1=" << dir_.path().string() << "\r\n";
  }
  const WindowRun run = test::RunMainWindow({"bn1"});

  // On a wrong count, the message prints every text that was shown.
  ASSERT_EQ(run.boxes.size(), 2u) << ::testing::PrintToString(Texts(run));
  EXPECT_EQ(run.boxes[0].text, "資料庫連線錯誤，請重新設定資料庫連線...");
  EXPECT_FALSE(run.boxes[0].waitWindowUp);
  // The roll back on the closed connection fails; its text reaches the
  // default error report, over the wait window that stays.
  EXPECT_EQ(run.boxes[1].icon, QMessageBox::Critical);
  EXPECT_EQ(run.boxes[1].title, kTitle);
  EXPECT_EQ(run.boxes[1].text, "Operation is not allowed when the object is closed.");
  EXPECT_TRUE(run.boxes[1].waitWindowUp);
  EXPECT_TRUE(run.boxes[1].hourglass);
  EXPECT_FALSE(run.mainWindowClosed);
  EXPECT_TRUE(run.waitWindowUp);
  EXPECT_TRUE(run.hourglass);
  EXPECT_EQ(test::Snapshot(Payroll()), before_);
  // The failed connection must not create the missing database file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.mdb"));
}

TEST_F(UpdateTest, FailedIniWriteEndsBeforeTheWaitWindow) {
  // An orvex.ini that cannot be written, for every user (root included):
  // a directory in its place.
  std::filesystem::remove(dir_ / "orvex.ini");
  // A directory cannot be opened as a file, whatever the user's rights, so writing the ini fails
  // even for root.
  std::filesystem::create_directory(dir_ / "orvex.ini");
  const std::string iniPath = (dir_ / "orvex.ini").string();

  WindowRun run = test::RunMainWindow({"bn1"});
  ASSERT_EQ(run.boxes.size(), 1u) << ::testing::PrintToString(Texts(run));
  EXPECT_EQ(run.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(run.boxes[0].text, "Unable to write to " + iniPath + ".");
  EXPECT_FALSE(run.boxes[0].waitWindowUp);
  EXPECT_FALSE(run.mainWindowClosed);
  EXPECT_FALSE(run.waitWindowUp);
  EXPECT_FALSE(run.hourglass);
  EXPECT_EQ(test::Snapshot(Payroll()), before_);

  // Root ignores permission bits, so a read-only file only stops an ordinary user.
  if (::geteuid() != 0) {
    // A read-only file without Root stops an ordinary user the same way.
    std::filesystem::remove(dir_ / "orvex.ini");
    std::ofstream(dir_ / "orvex.ini") << "[File]\r\n";
    std::filesystem::permissions(dir_ / "orvex.ini", std::filesystem::perms::owner_read);
    run = test::RunMainWindow({"bn1"});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Unable to write to " + iniPath + ".");
    EXPECT_FALSE(run.mainWindowClosed);
    EXPECT_EQ(test::Snapshot(Payroll()), before_);
  }

  // The program keeps running: once the file can be written, pressing
  // Update again in the same run does the update.
  std::filesystem::remove(dir_ / "orvex.ini");
  std::filesystem::create_directory(dir_ / "orvex.ini");
  // The callback gets the number of the press. At 1 it makes the ini writable with a Root, so the
  // first press fails and the second one succeeds.
  run = test::RunMainWindow({"bn1", "bn1"}, [&](std::size_t n) {
    if (n == 1) {
      std::filesystem::remove(dir_ / "orvex.ini");
      std::ofstream(dir_ / "orvex.ini") << "[File]\r\nRoot=QUILLBANK.mdb\r\n";
    }
  });
  EXPECT_EQ(Texts(run), (std::vector<std::string>{"Unable to write to " + iniPath + ".", "資料更新完成！！"}));
  EXPECT_TRUE(run.mainWindowClosed);
  // 200 rows in PER_HEALTHAMT2 show that the second press did the full update.
  EXPECT_EQ(test::TableRows(Payroll(), "PER_HEALTHAMT2").size(), 200u);
}

}  // namespace
}  // namespace zam

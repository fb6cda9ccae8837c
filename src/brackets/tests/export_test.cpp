// The hidden read and save tools, through the main window's buttons, and
// the round trip database -> data files -> update.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bracket_test_support.h"
#include "brackets/bracket_tables.h"
#include "brackets/bracket_tools.h"
#include "demo/demo_dir.h"
#include "platform/message_service.h"

namespace zam {
namespace {

using test::Rows;
using test::WindowRun;

constexpr char kPayrollDb[] = "QUILLBANK.mdb";
// The tools read from this database; the update writes into kPayrollDb.
constexpr char kNewDb[] = "brackets-111.db";

// Box texts in the order the boxes came up, so whole sequences can be compared.
std::vector<std::string> Texts(const WindowRun& run) {
  std::vector<std::string> texts;
  for (const auto& box : run.boxes) texts.push_back(box.text);
  return texts;
}

// BUILD_TIME is left out so that two databases can be compared on the other columns in row id
// order.
Rows RowsWithoutBuildTime(const std::filesystem::path& db, const std::string& table) {
  std::string list;
  for (const std::string& c : test::TableColumns(db, table))
    if (c != "BUILD_TIME") list += (list.empty() ? "" : ", ") + c;
  return test::QueryRows(db, "SELECT " + list + " FROM " + table + " ORDER BY rowid");
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    demo::MakeDemoDirectory(dir_.path());
    // The tools here work on the new year's database; the data files that
    // make-demo wrote are removed so that only the tools make them.
    for (const TBracketTable& t : kBracketTables) std::filesystem::remove(DataFile(t));
    // The ini is rewritten again before the update runs, so each window run works on the database
    // named last.
    PointIniAt(kNewDb);
  }
  void TearDown() override { test::CleanUpWindows(); }

  void PointIniAt(const std::string& database) {
    // Truncated so each call replaces the whole file; lines end in CRLF.
    std::ofstream ini(dir_ / "orvex.ini", std::ios::binary | std::ios::trunc);
    ini << "[File]\r\nRoot=" << database << "\r\nRoot1=" << dir_.path().string() << "\r\n";
  }
  std::filesystem::path DataFile(const TBracketTable& t) const { return dir_ / std::string(t.dataFile); }

  test::WorkDir dir_;
};

// Each table is read and then saved. The file's first row must equal the table's columns, and its
// other rows must match the table's row count. The update into the payroll database must then give
// the same rows.
TEST_F(ExportTest, ReadAndSaveEachTableThenUpdateGivesTheSameRows) {
  std::vector<std::string> clicks;
  std::vector<std::string> expected;
  for (const TBracketTable& t : kBracketTables) {
    clicks.push_back(std::string(t.readButton));
    clicks.push_back(std::string(t.saveButton));
    expected.push_back("已經讀取");
    expected.push_back("已經存入");
  }
  // Every box is answered with OK, so the run goes through all clicks unless one closes the
  // window.
  WindowRun run = test::RunMainWindow(clicks);
  EXPECT_EQ(Texts(run), expected);
  // The tool buttons, unlike Update, leave the main window open.
  EXPECT_FALSE(run.mainWindowClosed);
  // A box must never come up while a wait window is still showing.
  for (const auto& box : run.boxes) EXPECT_FALSE(box.waitWindowUp);

  for (const TBracketTable& t : kBracketTables) {
    const Rows file = test::ReadDataFile(DataFile(t));
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file[0], test::TableColumns(dir_ / kNewDb, std::string(t.table))) << t.table;
    EXPECT_EQ(file.size() - 1, test::TableRows(dir_ / kNewDb, std::string(t.table)).size()) << t.table;
  }
  // Reading wrote nothing.
  const auto source = test::Snapshot(dir_ / kNewDb);

  // Update (bn1) now writes into the payroll database from the files just saved.
  PointIniAt(kPayrollDb);
  run = test::RunMainWindow({"bn1"});
  ASSERT_EQ(Texts(run), std::vector<std::string>{"資料更新完成！！"});
  for (const TBracketTable& t : kBracketTables) {
    const std::string table(t.table);
    EXPECT_EQ(RowsWithoutBuildTime(dir_ / kPayrollDb, table), RowsWithoutBuildTime(dir_ / kNewDb, table)) << table;
  }
  // Compared after the update as well, so neither the tools nor the update changed the new year's
  // database.
  EXPECT_EQ(test::Snapshot(dir_ / kNewDb), source);
}

// An empty table saves a file with only the header row, and loading it empties the same table in
// the payroll database.
TEST_F(ExportTest, EmptyTableGivesAFileOfDefinitionsThatEmptiesTheTableOnUpdate) {
  test::Exec(dir_ / kNewDb, "DELETE FROM PER_PENSION");
  WindowRun run = test::RunMainWindow({"btnREAD5", "btnSAVE5"});
  EXPECT_EQ(Texts(run), (std::vector<std::string>{"已經讀取", "已經存入"}));
  const Rows file = test::ReadDataFile(dir_ / "mtPER_PENSION");
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0], test::TableColumns(dir_ / kNewDb, "PER_PENSION"));

  // The other four from the database as it stands.
  run = test::RunMainWindow(
      {"btnREAD1", "btnSAVE1", "btnREAD2", "btnSAVE2", "btnREAD3", "btnSAVE3", "btnREAD4", "btnSAVE4"});
  // One box per click; their texts are not checked here.
  EXPECT_EQ(run.boxes.size(), 8u);
  PointIniAt(kPayrollDb);
  run = test::RunMainWindow({"bn1"});
  ASSERT_EQ(Texts(run), std::vector<std::string>{"資料更新完成！！"});
  EXPECT_TRUE(test::TableRows(dir_ / kPayrollDb, "PER_PENSION").empty());
  // 14 is the number of labour rows in the demo's new year's database, the same count the next
  // test checks.
  EXPECT_EQ(test::TableRows(dir_ / kPayrollDb, "PER_LABORAMT").size(), 14u);
}

// The last read (table 1) is what both saves write, so the health and labour files come out
// identical.
TEST_F(ExportTest, SaveWritesWhateverTheLastReadLeft) {
  // Read 1, save 3: the labour rows land in the health data file. Reading
  // twice replaces the table each time.
  const WindowRun run = test::RunMainWindow({"btnREAD2", "btnREAD1", "btnSAVE3", "btnSAVE1"});
  EXPECT_EQ(Texts(run), (std::vector<std::string>{"已經讀取", "已經讀取", "已經存入", "已經存入"}));
  const Rows health = test::ReadDataFile(dir_ / "mtPER_HEALTHAMT");
  EXPECT_EQ(health, test::ReadDataFile(dir_ / "mtPER_LABORAMT"));
  ASSERT_FALSE(health.empty());
  EXPECT_EQ(health[0], test::TableColumns(dir_ / kNewDb, "PER_LABORAMT"));
  EXPECT_EQ(health.size() - 1, 14u);
  // Table 2's file is never written, because its save button was not clicked.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "mtPER_LABORAMT2"));
}

// Three failures, each in a window run of its own.
TEST_F(ExportTest, ErrorsReachTheDefaultErrorReportWithoutTheSuccessMessage) {
  // Saving before any read: the table is closed; no file is made.
  WindowRun run = test::RunMainWindow({"btnSAVE2"});
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(run.boxes[0].text, "Cannot perform this operation on a closed dataset.");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "mtPER_LABORAMT2"));

  // A table the database lacks: the query does not open.
  test::Exec(dir_ / kNewDb, "DROP TABLE PER_HEALTHAMT2");
  run = test::RunMainWindow({"btnREAD4"});
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].icon, QMessageBox::Critical);
  EXPECT_NE(run.boxes[0].text, "已經讀取");

  // No database: the connection failure message, then opening the query
  // tries again and its error ends the handler.
  PointIniAt("missing.db");
  run = test::RunMainWindow({"btnREAD1"});
  ASSERT_EQ(run.boxes.size(), 2u) << ::testing::PrintToString(Texts(run));
  EXPECT_EQ(run.boxes[0].text, "資料庫連線錯誤，請重新設定資料庫連線...");
  EXPECT_EQ(run.boxes[1].icon, QMessageBox::Critical);
  EXPECT_FALSE(run.mainWindowClosed);
  // The failed connection must not leave an empty database file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
}

// Collects messages instead of showing them, so a handler called without a window can be checked
// for silence.
class RecordingMessages final : public MessageService {
 public:
  void ShowMessage(const std::string& utf8Text) override { shown.push_back(utf8Text); }
  std::vector<std::string> shown;
};

// Names that differ in case, number, spacing or kind, or are empty, must do nothing. The removed
// orvex.ini staying absent and no data file appearing show that nothing connected.
TEST_F(ExportTest, OnlyTheExactButtonNamesDoAnything) {
  std::filesystem::remove(dir_ / "orvex.ini");
  RecordingMessages messages;
  MessageService* previous = SetMessageService(&messages);
  TBracketTools tools(dir_.path().string(), {});
  for (const char* name : {"btnread1", "BTNREAD1", "btnREAD6", "btnREAD", "btnSAVE1", " btnREAD1", "bn1", ""})
    tools.btnREAD1Click(name);
  for (const char* name : {"btnsave1", "btnSAVE0", "btnREAD1", "btnSAVE1 ", ""}) tools.btnSAVE1Click(name);
  // Restored before the checks, so a failing check does not leave this recorder installed.
  SetMessageService(previous);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "orvex.ini")) << "nothing connected";
  for (const TBracketTable& t : kBracketTables) EXPECT_FALSE(std::filesystem::exists(DataFile(t)));
}

TEST(BracketTables, StatementsFileNamesAndMessages) {
  // Index n - 1 of kBracketTables belongs to buttons btnREADn and btnSAVEn: index 0 is
  // PER_LABORAMT and index 4 is PER_PENSION.
  EXPECT_EQ(DeleteStatement(kBracketTables[0]), "DELETE FROM PER_LABORAMT");
  EXPECT_EQ(SelectStatement(kBracketTables[4]), "SELECT * FROM PER_PENSION");
  EXPECT_EQ(LoadFailedMessage(kBracketTables[0]),
            "mtPER_LABORAMT載入失敗，請檢查檔案是否存在或確認執行步驟後再試一次....");
  EXPECT_EQ(TableOfReadButton("btnREAD3"), &kBracketTables[2]);
  EXPECT_EQ(TableOfSaveButton("btnSAVE5"), &kBracketTables[4]);
}

}  // namespace
}  // namespace zam

// The update killed halfway: the database is exactly as it was before.
// The update runs in a process of its own (bracket-update-driver, the
// program with its Update button pressed) on a third data file of 200,000
// rows; the test watches the data file being opened and closed and kills it with
// SIGKILL once the third table starts loading, or while its rows go in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bracket_test_support.h"
#include "driver_process.h"
#include "demo/demo_dir.h"

namespace zam {
namespace {

using test::KillWhen;
using test::ReadAll;
using test::StartDriver;

constexpr int kRows = 200000;
constexpr char kPayrollDb[] = "QUILLBANK.mdb";

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    demo::MakeDemoDirectory(dir_.path());
    // A health table that takes a large grade range, with a few rows of last year.
    test::Exec(Payroll(),
               "CREATE TABLE H (GRADE LONG NOT NULL, SAL_FROM CURRENCY NOT NULL, SAL_TO CURRENCY, "
               "INS_AMT CURRENCY NOT NULL, EMP_AMT0 CURRENCY NOT NULL, EMP_AMT1 CURRENCY NOT NULL, "
               "EMP_AMT2 CURRENCY NOT NULL, EMP_AMT3 CURRENCY NOT NULL, COMP_AMT CURRENCY NOT NULL, "
               "MEMO TEXT(40) DEFAULT '', BUILD_TIME DATETIME);"
               "INSERT INTO H SELECT * FROM PER_HEALTHAMT; DROP TABLE PER_HEALTHAMT;"
               "ALTER TABLE H RENAME TO PER_HEALTHAMT;");
    test::DataFileContent content;
    content.fields = {{"GRADE", ftInteger},    {"SAL_FROM", ftInteger}, {"SAL_TO", ftInteger},
                      {"INS_AMT", ftInteger},  {"EMP_AMT0", ftInteger}, {"EMP_AMT1", ftInteger},
                      {"EMP_AMT2", ftInteger}, {"EMP_AMT3", ftInteger}, {"COMP_AMT", ftInteger}};
    content.rows.reserve(kRows);
    for (int i = 1; i <= kRows; ++i) {
      std::vector<TVariant> row;
      for (int v : {i, 20000 + i, 20100 + i, 20000 + i, 300 + i % 100, 600, 900, 1200, 1000})
        row.push_back(TVariant::FromInteger(v));
      content.rows.push_back(std::move(row));
    }
    test::WriteDataFile(dir_ / "mtPER_HEALTHAMT", content);
    before_ = test::Snapshot(Payroll());
  }

  std::filesystem::path Payroll() const { return dir_ / kPayrollDb; }

  test::WorkDir dir_;
  std::map<std::string, test::Rows> before_;
};

TEST_F(CrashTest, KilledWhileTheThirdTableLoadsLeavesTheDatabaseAsItWas) {
  const auto output = dir_ / "driver.out";
  test::TFileOpenWatch loading(dir_ / "mtPER_HEALTHAMT");
  const pid_t pid = StartDriver(dir_.path(), output);
  ASSERT_GT(pid, 0);
  KillWhen(pid, [&] { return loading.Opened(); }, output);
  // The transaction was under way: its journal is left behind.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "QUILLBANK.mdb-journal"));
  EXPECT_EQ(ReadAll(output).find("資料更新完成"), std::string::npos);
  EXPECT_EQ(test::Snapshot(Payroll()), before_);
}

TEST_F(CrashTest, KilledWhileTheThirdTableIsInsertedLeavesTheDatabaseAsItWas) {
  const auto output = dir_ / "driver.out";
  test::TFileOpenWatch loaded(dir_ / "mtPER_HEALTHAMT");
  const pid_t pid = StartDriver(dir_.path(), output);
  ASSERT_GT(pid, 0);
  // The file is closed again once loaded; the rows then go in for a while.
  KillWhen(pid, [&] { return loaded.ClosedFor(std::chrono::milliseconds(20)); }, output);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "QUILLBANK.mdb-journal"));
  EXPECT_EQ(test::Snapshot(Payroll()), before_);
}

TEST_F(CrashTest, LeftAloneTheSameUpdateCompletes) {
  const auto output = dir_ / "driver.out";
  const pid_t pid = StartDriver(dir_.path(), output);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(output);
  EXPECT_NE(ReadAll(output).find("資料更新完成！！"), std::string::npos) << ReadAll(output);
  EXPECT_EQ(test::QueryRows(Payroll(), "SELECT count(*) FROM PER_HEALTHAMT")[0][0], "integer:200000");
}

}  // namespace
}  // namespace zam

// The update killed halfway: the database is exactly as it was before.
// The update runs in a process of its own (bracket-update-driver, the
// program with its Update button pressed) on a third data file of 200,000
// rows; the test watches the process's open files and kills it with
// SIGKILL while the third table is loading, or while its rows go in.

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
#include "demo/demo_dir.h"

namespace zam {
namespace {

constexpr int kRows = 200000;
constexpr char kPayrollDb[] = "QUILLBANK.mdb";

// Starts the driver in `dir` with its output going to `output`.
pid_t StartDriver(const std::filesystem::path& dir, const std::filesystem::path& output) {
  // Everything the child needs is made before the fork: between fork and
  // exec it only calls async-signal-safe functions.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
  env.emplace_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    char* const argv[] = {const_cast<char*>(ZAM_UPDATE_DRIVER), nullptr};
    ::execve(ZAM_UPDATE_DRIVER, argv, envp.data());
    ::_exit(127);
  }
  ::close(fd);
  return pid;
}

// Whether process `pid` has the file `path` open (not a file of the same
// name elsewhere, such as the backup's copy).
bool HasOpen(pid_t pid, const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target == wanted) return true;
  }
  return false;
}

bool Exited(pid_t pid, int& status) { return ::waitpid(pid, &status, WNOHANG) == pid; }

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

// Kills the driver once `ready` says so; fails when it ends first.
void KillWhen(pid_t pid, const std::function<bool()>& ready, const std::filesystem::path& output) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (!ready()) {
    if (Exited(pid, status)) {
      ADD_FAILURE() << "the update ended before it could be killed:\n" << ReadAll(output);
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the update never got there:\n" << ReadAll(output);
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(CrashTest, KilledWhileTheThirdTableLoadsLeavesTheDatabaseAsItWas) {
  const auto output = dir_ / "driver.out";
  const pid_t pid = StartDriver(dir_.path(), output);
  ASSERT_GT(pid, 0);
  KillWhen(
      pid, [&] { return HasOpen(pid, dir_ / "mtPER_HEALTHAMT"); }, output);
  // The transaction was under way: its journal is left behind.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "QUILLBANK.mdb-journal"));
  EXPECT_EQ(ReadAll(output).find("資料更新完成"), std::string::npos);
  EXPECT_EQ(test::Snapshot(Payroll()), before_);
}

TEST_F(CrashTest, KilledWhileTheThirdTableIsInsertedLeavesTheDatabaseAsItWas) {
  const auto output = dir_ / "driver.out";
  const pid_t pid = StartDriver(dir_.path(), output);
  ASSERT_GT(pid, 0);
  // The file is closed again once loaded; the rows then go in for a while.
  bool seen = false;
  std::chrono::steady_clock::time_point closedAt;
  KillWhen(
      pid,
      [&] {
        const bool open = HasOpen(pid, dir_ / "mtPER_HEALTHAMT");
        if (open) seen = true;
        if (seen && !open && closedAt == std::chrono::steady_clock::time_point{})
          closedAt = std::chrono::steady_clock::now();
        return closedAt != std::chrono::steady_clock::time_point{} &&
               std::chrono::steady_clock::now() - closedAt > std::chrono::milliseconds(20);
      },
      output);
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

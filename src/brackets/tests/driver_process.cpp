/*
 * Runs the update driver as a child process and watches it from the test. Spawn forks, moves the
 * child into the working directory, points its standard output and error at one file and execs it
 * with a merged environment; StartDriver fixes the program and the offscreen platform.
 * TFileOpenWatch reads inotify events on one file without blocking, counting opens, closes and the
 * time the last close was seen, so a test can poll Opened or ClosedFor. KillWhen polls such a
 * condition every 200 µs, kills and reaps the child once it holds, and fails the test when the
 * child exits first or two minutes pass.
 */
#include "driver_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace zam::test {

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::filesystem::path& dir,
            const std::filesystem::path& output) {
  std::vector<std::string> envs = env;  // these replace inherited ones of the same name
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string inherited = *e;
    // The name keeps its '=' so that "PATH=" does not match "PATHX=". An entry with no '=' gives
    // npos + 1 = 0 and an empty name, which matches every given variable, so such an entry is
    // dropped whenever `env` is not empty.
    const std::string name = inherited.substr(0, inherited.find('=') + 1);
    if (std::none_of(env.begin(), env.end(), [&](const std::string& v) { return v.rfind(name, 0) == 0; }))
      envs.push_back(inherited);
  }
  // These pointers point into `envs` and `args`, so both vectors must stay alive, unresized, until
  // execvpe.
  std::vector<char*> envp;
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  // Opened before the fork so that a failure gives -1 with no child. O_CLOEXEC keeps this
  // descriptor out of the exec'd program, while the dup2 copies on 1 and 2 lose the flag and stay
  // open.
  const int fd = ::open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // 126 and 127 tell a failed chdir from a failed exec in the exit status; _exit skips the
    // atexit handlers and stdio buffers copied from the parent.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(fd);
  // A failed fork also returns -1, with the file already closed.
  return pid;
}

pid_t StartDriver(const std::filesystem::path& dir, const std::filesystem::path& output) {
  return Spawn({ZAM_UPDATE_DRIVER}, {"QT_QPA_PLATFORM=offscreen"}, dir, output);
}

TFileOpenWatch::TFileOpenWatch(const std::filesystem::path& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // A failure is reported but the object stays usable: Drain then reads nothing, so Opened stays
  // false and KillWhen ends at its deadline.
  if (fd_ < 0 || ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
    ADD_FAILURE() << "cannot watch " << path << ": " << std::strerror(errno);
}

TFileOpenWatch::~TFileOpenWatch() {
  if (fd_ >= 0) ::close(fd_);
}

// Reads until the non-blocking read returns nothing. Each record is an inotify_event header
// followed by `len` name bytes; memcpy copies the header so a record at an unaligned offset is
// still read correctly.
void TFileOpenWatch::Drain() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.mask & IN_OPEN) ++opens_;
      if (event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
        ++closes_;
        // The time the event was read, not the time of the close itself.
        lastClose_ = std::chrono::steady_clock::now();
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

bool TFileOpenWatch::Opened() {
  Drain();
  return opens_ > 0;
}

bool TFileOpenWatch::ClosedFor(std::chrono::milliseconds quiet) {
  Drain();
  // Example: one open and one close drained at t gives true from t + 20 ms on; a second open makes
  // opens_ 2 and closes_ 1, so it is false until that open closes too.
  return opens_ > 0 && closes_ >= opens_ && std::chrono::steady_clock::now() - lastClose_ >= quiet;
}

namespace {

// With WNOHANG, waitpid returns 0 while the child runs; only a return equal to `pid` means it
// ended and was reaped.
bool Exited(pid_t pid, int& status) { return ::waitpid(pid, &status, WNOHANG) == pid; }

}  // namespace

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Kills the driver once `ready` says so; fails when it ends first.
void KillWhen(pid_t pid, const std::function<bool()>& ready, const std::filesystem::path& output) {
  // The deadline makes sure a stuck child is killed and reaped rather than left running after the
  // test.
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
  // A child that exited on its own between ready() and the kill is reaped with an exit status, so
  // this fails for it too.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace zam::test

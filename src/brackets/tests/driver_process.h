#pragma once
// The update in a process of its own (bracket-update-driver, the program
// with its Update button pressed), for the tests that kill it halfway.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zam::test {

// Starts `argv` (found on PATH) in `dir` with `env` added to this process's
// environment (replacing inherited variables of the same names), its output
// going to `output` (or /dev/null); -1 when the output cannot be opened.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::filesystem::path& dir,
            const std::filesystem::path& output);
// Starts the driver in `dir` with its output going to `output`; the child
// gets this process's environment with QT_QPA_PLATFORM=offscreen.
pid_t StartDriver(const std::filesystem::path& dir, const std::filesystem::path& output);
// Counts the opens and closes of one file, by any process, from inotify
// events: an open shorter than the time between two looks is not missed.
class TFileOpenWatch {
 public:
  explicit TFileOpenWatch(const std::filesystem::path& path);
  ~TFileOpenWatch();
  TFileOpenWatch(const TFileOpenWatch&) = delete;
  TFileOpenWatch& operator=(const TFileOpenWatch&) = delete;
  // True once the file was opened.
  bool Opened();
  // True once the file was opened and every open was closed again at least
  // `quiet` ago.
  bool ClosedFor(std::chrono::milliseconds quiet);

 private:
  void Drain();
  int fd_ = -1;
  int opens_ = 0;
  int closes_ = 0;
  std::chrono::steady_clock::time_point lastClose_{};
};

std::string ReadAll(const std::filesystem::path& path);
// Kills the driver with SIGKILL once `ready` says so; fails the test when
// it ends first or never gets there within two minutes.
void KillWhen(pid_t pid, const std::function<bool()>& ready, const std::filesystem::path& output);

}  // namespace zam::test

#pragma once
// The update in a process of its own (bracket-update-driver, the program
// with its Update button pressed), for the tests that kill it halfway.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace zam::test {

// Starts the driver in `dir` with its output going to `output`; the child
// gets this process's environment with QT_QPA_PLATFORM=offscreen.
pid_t StartDriver(const std::filesystem::path& dir, const std::filesystem::path& output);
// Whether process `pid` has the file `path` open (not a file of the same
// name elsewhere, such as the backup's copy).
bool HasOpen(pid_t pid, const std::filesystem::path& path);
std::string ReadAll(const std::filesystem::path& path);
// Kills the driver with SIGKILL once `ready` says so; fails the test when
// it ends first or never gets there within two minutes.
void KillWhen(pid_t pid, const std::function<bool()>& ready, const std::filesystem::path& output);

}  // namespace zam::test

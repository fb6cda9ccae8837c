#pragma once
// A real file system that fills up, for tests of writes that meet a full
// disk: a small tmpfs mounted on a fresh directory when the process may
// mount (root), else the process's file size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored) set so low that no write past the first page of any
// file succeeds. Undone on destruction.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

namespace zam::test {

class FullFileSystem {
 public:
  // `dir` must exist and be empty; files put there afterwards have at most
  // `bytes` bytes of room in all (tmpfs). Call Fill() once the files the
  // test needs are in place.
  FullFileSystem(std::string dir, unsigned long bytes) : dir_(std::move(dir)) {
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = std::getenv("ZAM_TEST_NO_TMPFS") == nullptr &&
               ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~FullFileSystem() {
    Release();
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool Mounted() const { return mounted_; }

  // Without a tmpfs: from now on no write reaches past the first page of a
  // file.
  void Fill() {
    if (mounted_ || limited_) return;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    rlimit small = saved_;
    small.rlim_cur = kFirstPage;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    limited_ = true;
  }
  // Lifts the file size limit (the tmpfs stays until destruction).
  void Release() {
    if (!limited_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
    limited_ = false;
  }

 private:
  static constexpr rlim_t kFirstPage = 4096;

  std::string dir_;
  bool mounted_ = false;
  bool limited_ = false;
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace zam::test

#pragma once
// A new, empty folder under the system's temporary folder for one test,
// removed with everything in it at the end. Works alike on POSIX systems
// and on Windows (where names are joined with '\').

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace zam::testing_support {

inline constexpr char kPathSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto candidate = base / (prefix + "-" + std::to_string(stamp) + "-" + std::to_string(counter++));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = candidate.string();
        return;
      }
    }
    ADD_FAILURE() << "no temporary folder under " << base.string();
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // Permission bits a test took away would stop the removal.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const noexcept { return path_; }
  // The path of `name` inside the folder.
  std::string Path(const std::string& name) const { return path_ + kPathSeparator + name; }

 private:
  std::string path_;
};

}  // namespace zam::testing_support

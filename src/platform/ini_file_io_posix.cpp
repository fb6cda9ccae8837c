/*
 * Reads and atomically replaces profile files with POSIX calls, working on the UTF-8 form of the
 * ANSI file name. Reading opens without blocking, uses fstat to check that the file is regular and
 * small enough, then reads in 64 KiB chunks, still capping the total because the file may grow.
 * Replacing resolves a symbolic link and refuses a file that cannot be opened for writing. It then
 * writes a uniquely named temporary file beside the target, copies the mode bits, fsyncs, renames
 * it over the target, and fsyncs the directory so the rename itself persists.
 */
#include "platform/ini_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace zam {

std::optional<std::string> ReadIniFileBytes(const AnsiString& fileName, std::size_t maxBytes, bool& failed) {
  const std::string path = AnsiToUtf8(fileName);
  failed = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must not block
  if (fd < 0) {
    // A missing file is not a failure: ENOENT leaves failed false, so the caller reads the file as
    // empty, while any other open error sets it.
    failed = errno != ENOENT;
    return std::nullopt;
  }
  struct stat st {};
  std::string data;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > maxBytes) {
    failed = true;
  } else {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      // Checked again while reading because the size from fstat can be outdated; a file that has
      // grown past maxBytes fails rather than being cut short.
      if (data.size() > maxBytes) {
        failed = true;
        break;
      }
    }
  }
  ::close(fd);
  if (failed) return std::nullopt;
  return data;
}

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it counts as a failure just like an error.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // A bare name lives in the working directory, and "/x" yields the root rather than an empty
  // string.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// A temporary file beside the target is written, flushed and renamed over
// it. An existing file's permission bits (and, where allowed, its owner)
// carry over; a new file gets 0666 less the umask.
bool ReplaceIniFile(const AnsiString& fileName, std::string_view data) {
  const std::string path = AnsiToUtf8(fileName);
  std::string target = path;
  struct stat st {};
  // Resolving the link first makes the rename replace the file it names rather than the link
  // itself.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Write through a symbolic link to the file it names.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  bool exists = false;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    exists = true;
    // A read-only file stays unchanged even though its directory is writable.
    int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return false;
    ::close(probe);
  } else if (errno != ENOENT) {
    return false;
  }

  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The process id and a per-process counter give names like "a.ini.~1234.0.tmp"; O_EXCL makes
    // an existing name fail with EEXIST, which retries with the next counter value up to 100
    // times.
    temp = target + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  if (exists) {
    ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
      (void)!::fchown(fd, st.st_uid, st.st_gid);  // only possible with the right privileges
    }
  }
  ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
  // close runs even when an earlier step failed, and its own failure also fails the write.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Syncing the directory makes the rename durable; its failure is ignored because the new file is
  // already in place.
  int dirFd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

AnsiString IniFullPath(const AnsiString& fileName) {
  AnsiString fullPath = fileName;
  // A relative name gets the working directory put in front; if getcwd fails, the name is returned
  // as given.
  if (fullPath.empty() || fullPath.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) {
      AnsiString dir = Utf8ToAnsi(cwd);
      if (!dir.empty() && dir.back() != '/') dir += '/';
      fullPath = dir + fullPath;
    }
  }
  return fullPath;
}

}  // namespace zam

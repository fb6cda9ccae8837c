/*
 * Implements TFileStream over POSIX descriptors. The constructor opens without blocking, rejects
 * anything but a regular file, restores the requested status flags, takes an flock according to
 * the share bits, and only then truncates for fmCreate. Read and Write loop over partial transfers
 * and return the count actually moved. Seek, Size and SetSize work directly on the descriptor,
 * with SetSize clamping the position to the new end.
 */
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// The reason given when the non-blocking lock finds a conflicting lock already held elsewhere.
constexpr const char* kSharingViolation =
    "The process cannot access the file because it is being used by another process.";

constexpr const char* kNotAFile = "Not a regular file.";

std::string Reason(int err) { return std::strerror(err); }

// handle_ holds the descriptor widened to intptr_t; this narrows it back.
int Fd(std::intptr_t handle) noexcept { return static_cast<int>(handle); }

}  // namespace

// A relative name is joined to the current directory only when that directory can be read;
// otherwise it stays relative. Normalising is lexical, so symbolic links are not followed.
std::string ExpandAnsiFileName(std::string_view ansiFileName) {
  std::filesystem::path path(AnsiToUtf8(ansiFileName));
  if (path.is_relative()) {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    if (!ec) path = cwd / path;
  }
  return Utf8ToAnsi(path.lexically_normal().string());
}

TFileStream::TFileStream(std::string_view ansiFileName, std::uint16_t mode) : fileName_(ansiFileName) {
  const std::string utf8 = AnsiToUtf8(ansiFileName);
  // Only fmCreate (0xFFFF) fills the high byte; every other mode keeps it zero.
  const bool create = (mode & 0xFF00) == 0xFF00;
  const int access = mode & 0x3;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT;
  } else if (access == fmOpenWrite) {
    flags |= O_WRONLY;
  } else if (access == fmOpenReadWrite) {
    flags |= O_RDWR;
  } else {
    flags |= O_RDONLY;
  }
  // The full path is built only on failure, and the create flag picks EFCreateError over
  // EFOpenError.
  const auto fail = [&](const std::string& reason) -> void {
    if (create) throw EFCreateError(ExpandAnsiFileName(ansiFileName), reason);
    throw EFOpenError(ExpandAnsiFileName(ansiFileName), reason);
  };

  // Without blocking: opening a FIFO would wait for a writer forever.
  const int fd = ::open(utf8.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) fail(Reason(errno));
  handle_ = fd;
  struct stat st {};
  std::string refused;
  // F_SETFL resets the status flags to the requested ones, which drops O_NONBLOCK so later reads
  // and writes block normally; O_CLOEXEC is masked out because it is a descriptor flag, not a
  // status flag.
  if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, flags & ~O_CLOEXEC) != 0) {
    refused = Reason(errno);
  } else if (!S_ISREG(st.st_mode)) {
    // A directory reports the system text for EISDIR; FIFOs, devices and the like get kNotAFile.
    refused = S_ISDIR(st.st_mode) ? Reason(EISDIR) : std::string(kNotAFile);
  }
  if (!refused.empty()) {
    ::close(fd);
    handle_ = -1;
    fail(refused);
  }

  // Lock before a create cuts the file, so a file in use elsewhere keeps
  // its contents.
  const int share = mode & 0xF0;
  // For example, fmOpenRead|fmShareDenyWrite takes LOCK_SH, any writing open takes LOCK_EX, and
  // fmShareDenyNone without create takes no lock at all.
  if (create || share != fmShareDenyNone) {
    const bool writes = create || access != fmOpenRead;
    const int lock = (writes || share == fmShareExclusive) ? LOCK_EX : LOCK_SH;
    if (::flock(fd, lock | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      handle_ = -1;
      fail(err == EWOULDBLOCK ? std::string(kSharingViolation) : Reason(err));
    }
  }
  // O_CREAT has no O_TRUNC, so an existing file keeps its contents until this point.
  if (create && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    handle_ = -1;
    fail(Reason(err));
  }
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(Fd(handle_));  // closing releases the lock
}

// Retries on EINTR and stops at end of file or on another error, so the result can be short.
std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(Fd(handle_), p + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(Fd(handle_), p + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Returns -1 on failure, or the new absolute position.
std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soFromBeginning ? SEEK_SET : origin == soFromCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(Fd(handle_), static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

// Falls back to the base class size when fstat fails.
std::int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) return TStream::Size();
  return static_cast<std::int64_t>(st.st_size);
}

// The position is saved first; when it lies beyond the new size, it is moved to the new end.
void TFileStream::SetSize(std::int64_t newSize) {
  const std::int64_t position = Position();
  if (newSize < 0) throw EStreamError("Invalid stream size");
  if (::ftruncate(Fd(handle_), static_cast<off_t>(newSize)) != 0)
    throw EStreamError("Cannot change the file size. " + Reason(errno));
  if (position > newSize) Seek(newSize, soFromBeginning);
}

}  // namespace zam

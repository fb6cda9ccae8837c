#pragma once
// A stream over a file. File names are ANSI text (code page 950).
//
// POSIX (file_stream_posix.cpp): names are converted to UTF-8 for the file
// system. Sharing: "deny writers" is kept with advisory whole-file locks
// (flock): a read-only open takes a shared lock, a read-write open or a
// create an exclusive one, so a file opened for reading cannot be opened for
// writing by anyone honouring the locks, and the other way round.
//
// Windows (file_stream_win32.cpp): names are converted to UTF-16; the
// sharing modes are the system's own share modes of CreateFileW (a create
// shares reading only). Files are always binary.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stream.h"

namespace zam {

// Open modes: an access mode or'ed with a sharing mode, or fmCreate.
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;
// Creates the file, replacing an existing one; opened for reading and
// writing with writers denied.
inline constexpr std::uint16_t fmCreate = 0xFFFF;

class TFileStream : public TStream {
 public:
  // Fails with EFOpenError (or EFCreateError for fmCreate) naming the full
  // path and the system's reason, also when a lock is held elsewhere and
  // when the name is not a regular file (a FIFO, a device, a directory);
  // the open never blocks.
  TFileStream(std::string_view ansiFileName, std::uint16_t mode);
  ~TFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t newSize) override;

  const std::string& FileName() const noexcept { return fileName_; }

 private:
  std::string fileName_;     // as given, ANSI
  std::intptr_t handle_ = -1;  // the file descriptor, or the Windows HANDLE
};

// The full path of an ANSI file name: relative names are taken from the
// current directory; "." and ".." parts are resolved.
std::string ExpandAnsiFileName(std::string_view ansiFileName);

}  // namespace zam

/*
 * Implements TFileStream on Windows with CreateFileW. Sharing comes from the system share modes
 * derived from the mode's share bits. Read and Write split large transfers into chunks, because
 * the system calls take a DWORD count. SetSize moves the file pointer to the new size, cuts the
 * file there, and then restores a clamped position.
 */
#include "platform/file_stream.h"

#include "platform/ansi.h"
#include "platform/exceptions.h"
#include "platform/win32.h"

namespace zam {
namespace {

HANDLE Handle(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

// For example, fmOpenRead|fmShareDenyWrite (0x20) gives FILE_SHARE_READ: others may open the file
// to read it, but an open for writing fails.
DWORD ShareMode(std::uint16_t mode) noexcept {
  switch (mode & 0xF0) {
    case fmShareExclusive:
      return 0;
    case fmShareDenyWrite:
      return FILE_SHARE_READ;
    case 0x30:  // deny readers
      return FILE_SHARE_WRITE;
    default:  // deny none, or the compatibility mode
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

}  // namespace

// Calls GetFullPathNameW twice: first with no buffer to learn the size, including the terminator,
// then to fill the buffer. Any failure returns the name as given.
std::string ExpandAnsiFileName(std::string_view ansiFileName) {
  const std::u16string wide = win32::WidePath(ansiFileName);
  const DWORD need = GetFullPathNameW(win32::Wide(wide), 0, nullptr, nullptr);
  if (need == 0) return std::string(ansiFileName);
  std::u16string full(need, u'\0');
  const DWORD n = GetFullPathNameW(win32::Wide(wide), need, reinterpret_cast<wchar_t*>(full.data()), nullptr);
  // A result of need or more means the buffer was too small between the two calls, so the name is
  // returned unchanged.
  if (n == 0 || n >= need) return std::string(ansiFileName);
  full.resize(n);
  return WideToAnsi(full);
}

TFileStream::TFileStream(std::string_view ansiFileName, std::uint16_t mode) : fileName_(ansiFileName) {
  const bool create = (mode & 0xFF00) == 0xFF00;
  const int access = mode & 0x3;
  DWORD desired = GENERIC_READ;
  if (create || access == fmOpenReadWrite) {
    desired = GENERIC_READ | GENERIC_WRITE;
  } else if (access == fmOpenWrite) {
    desired = GENERIC_WRITE;
  }
  // A create always lets others read only, whatever share bits are passed.
  const DWORD share = create ? FILE_SHARE_READ : ShareMode(mode);
  const std::u16string wide = win32::WidePath(ansiFileName);
  // CREATE_ALWAYS replaces an existing file; OPEN_EXISTING fails when the file is missing.
  HANDLE h = CreateFileW(win32::Wide(wide), desired, share, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const std::string reason = win32::SystemMessage(GetLastError());
    if (create) throw EFCreateError(ExpandAnsiFileName(ansiFileName), reason);
    throw EFOpenError(ExpandAnsiFileName(ansiFileName), reason);
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

// The default -1 of handle_ equals INVALID_HANDLE_VALUE, so an unopened stream closes nothing.
TFileStream::~TFileStream() {
  if (Handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(Handle(handle_));
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    // At most 1 GiB per call, so the count fits a DWORD; for example, a 3 GiB request takes three
    // calls.
    const std::int64_t chunk = count - done > 0x40000000 ? 0x40000000 : count - done;
    DWORD n = 0;
    // A failed call, or zero bytes at end of file, ends the loop and returns a short count.
    if (!ReadFile(Handle(handle_), p + done, static_cast<DWORD>(chunk), &n, nullptr) || n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const std::int64_t chunk = count - done > 0x40000000 ? 0x40000000 : count - done;
    DWORD n = 0;
    if (!WriteFile(Handle(handle_), p + done, static_cast<DWORD>(chunk), &n, nullptr) || n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const DWORD method = origin == soFromBeginning ? FILE_BEGIN : origin == soFromCurrent ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  // Returns the new absolute position, or -1 on failure.
  if (!SetFilePointerEx(Handle(handle_), distance, &position, method)) return -1;
  return position.QuadPart;
}

std::int64_t TFileStream::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(handle_), &size)) return TStream::Size();
  return size.QuadPart;
}

// SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved to newSize
// first.
void TFileStream::SetSize(std::int64_t newSize) {
  const std::int64_t position = Position();
  if (newSize < 0) throw EStreamError("Invalid stream size");
  if (Seek(newSize, soFromBeginning) < 0 || !SetEndOfFile(Handle(handle_)))
    throw EStreamError("Cannot change the file size. " + win32::SystemMessage(GetLastError()));
  // The original position is restored, but it never goes past the new end.
  Seek(position > newSize ? newSize : position, soFromBeginning);
}

}  // namespace zam

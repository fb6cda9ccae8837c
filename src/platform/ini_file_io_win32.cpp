/*
 * Reads and atomically replaces profile files through the wide-character Win32 API, with a small
 * RAII wrapper owning the handles. Reading refuses anything that is not a disk file or that
 * exceeds the size cap, then reads in 64 KiB chunks. Replacing rejects directories and read-only
 * files and writes a uniquely named temporary file opened exclusively. It flushes that file, then
 * swaps it in with ReplaceFileW for an existing target or MoveFileExW for a new one, restoring the
 * old attributes afterwards.
 */
#include "platform/ini_file_io.h"

#include <atomic>

#include "platform/file_stream.h"
#include "platform/win32.h"

namespace zam {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) noexcept : h_(h) {}
  ~FileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE Get() const noexcept { return h_; }
  // Closes early so that the result of CloseHandle can be checked; setting h_ to
  // INVALID_HANDLE_VALUE keeps the destructor from closing the handle a second time.
  bool Close() noexcept {
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a DWORD count, so large data goes out in chunks of at most 0x40000000 bytes
    // (1 GiB); a zero-byte write ends the loop as a failure.
    const DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    DWORD n = 0;
    if (!WriteFile(h, data.data(), chunk, &n, nullptr) || n == 0) return false;
    data.remove_prefix(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadIniFileBytes(const AnsiString& fileName, std::size_t maxBytes, bool& failed) {
  failed = false;
  const std::u16string path = win32::WidePath(fileName);
  // Sharing read, write and delete lets other programs keep the file open while it is read.
  FileHandle file(CreateFileW(win32::Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // Either kind of not-found means the file is absent rather than failed, so reads fall back to
    // their default values.
    failed = err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  LARGE_INTEGER size;
  if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    failed = true;
    return std::nullopt;
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) {
      failed = true;
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, n);
    // Checked again while reading, since the file may have grown after its size was taken.
    if (data.size() > maxBytes) {
      failed = true;
      return std::nullopt;
    }
  }
  return data;
}

// A temporary file beside the target is written and flushed, then takes the
// target's place through ReplaceFileW (which keeps the old file's
// attributes), or MoveFileExW for a new file.
bool ReplaceIniFile(const AnsiString& fileName, std::string_view data) {
  const std::u16string target = win32::WidePath(fileName);
  const DWORD attributes = GetFileAttributesW(win32::Wide(target));
  bool exists = false;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    exists = true;
  } else {
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) return false;
  }

  static std::atomic<unsigned> counter{0};
  std::u16string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = target + u".~" + AnsiToWide(std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++)) +
           u".tmp";
    h = CreateFileW(win32::Wide(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a name collision retries with the next counter value; any other creation error gives up
    // at once.
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  FileHandle file(h);
  bool ok = WriteAll(file.Get(), data) && FlushFileBuffers(file.Get());
  // The handle is closed before the swap in every case, and a failed close also fails the write.
  ok = file.Close() && ok;
  if (ok) {
    ok = exists ? ReplaceFileW(win32::Wide(target), win32::Wide(temp), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                               nullptr, nullptr) != 0
                : MoveFileExW(win32::Wide(temp), win32::Wide(target), MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) {
    // Deleting the temporary file on any failure leaves no stray file beside the target.
    DeleteFileW(win32::Wide(temp));
    return false;
  }
  // ReplaceFileW keeps them on Windows, not under Wine.
  if (exists) SetFileAttributesW(win32::Wide(target), attributes);
  return true;
}

AnsiString IniFullPath(const AnsiString& fileName) { return ExpandAnsiFileName(fileName); }

}  // namespace zam

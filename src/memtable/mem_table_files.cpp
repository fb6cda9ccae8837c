// The load and save drivers: files, streams through a format, persistence.

#include <filesystem>
#include <system_error>

#include "memtable/mem_table.h"
#include "memtable/stream_format.h"
#include "platform/ansi.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/scope_restore.h"

namespace zam {
namespace {

// Every filesystem call in this file builds its path here, so ANSI names are converted through
// AnsiToUtf8 in one place.
std::filesystem::path FsPath(const AnsiString& ansiName) { return std::filesystem::path(AnsiToUtf8(ansiName)); }

bool FileExists(const AnsiString& ansiName) {
  std::error_code ec;
  // The error_code overload turns a missing or unreadable path into false instead of an exception,
  // and a directory of that name also counts as absent.
  return std::filesystem::is_regular_file(FsPath(ansiName), ec);
}

// The name with its extension (from the last "." after the last path
// separator) replaced by ext.
AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext) {
  // For example, with ext ".$$$": "C:\data\t.mem" finds the last "." and gives "C:\data\t.$$$".
  // "dir.x/name" finds "/" last, so nothing is cut and the result is "dir.x/name.$$$".
  const std::size_t at = AnsiLastDelimiter(name, ".\\/:");
  if (at != std::string::npos && name[at] == '.') return name.substr(0, at) + ext;
  return name + ext;
}

}  // namespace

// --- files and streams ---

void TzamCustomMemTable::LoadTableFile(const AnsiString& fileName) { LoadFromFile(fileName, FDefaultFormat); }

void TzamCustomMemTable::SaveTableFile(const AnsiString& fileName) { SaveToFile(fileName, FDefaultFormat); }

void TzamCustomMemTable::LoadFromFile(const AnsiString& fileName, TzamCustomStreamFormat* format) {
  TFileStream file(fileName, static_cast<std::uint16_t>(fmOpenRead | fmShareDenyWrite));
  // OnLoad sees the opened file before any format check, so it fires even when format is null and
  // the load then throws.
  if (OnLoad) OnLoad(*this, mtstFile, &file);
  LoadFromStreamFormat(file, format);
}

void TzamCustomMemTable::SaveToFile(const AnsiString& fileName, TzamCustomStreamFormat* format) {
  CheckOpen();
  // Both checks come before any file is opened, so a closed table or a missing format leaves an
  // existing file as it was.
  if (!format) throw EMemTableError("No format specified.");
  std::unique_ptr<TFileStream> file;
  // The file is reopened and extended only when the format asks to append and a regular file
  // already exists. In every other case the file is opened with fmCreate.
  if (format->sfAppend.Contains(sfSaveAppend) && FileExists(fileName)) {
    file = std::make_unique<TFileStream>(fileName, static_cast<std::uint16_t>(fmOpenReadWrite | fmShareDenyWrite));
    file->Seek(0, soFromEnd);
  } else {
    file = std::make_unique<TFileStream>(fileName, fmCreate);
  }
  if (OnSave) OnSave(*this, mtstFile, file.get());
  SaveToStreamFormat(*file, format);
}

void TzamCustomMemTable::LoadFromMemoryStream(TMemoryStream& stream, TzamCustomStreamFormat* format) {
  // This is the same path as LoadFromFile, but OnLoad gets mtstStream instead of mtstFile.
  if (OnLoad) OnLoad(*this, mtstStream, &stream);
  LoadFromStreamFormat(stream, format);
}

namespace {

// Hands the stream to the format for one load or save and takes both
// stream references back when it ends, however it ends.
class TFormatStreamUse {
 public:
  TFormatStreamUse(TzamCustomStreamFormat& format, TStream& stream) : FFormat(format) {
    FFormat.SetSourceStream(&stream);
    // SetWorkStream(nullptr) also releases any memory stream the format still owns from an earlier
    // compressed operation.
    FFormat.SetWorkStream(nullptr);
  }
  ~TFormatStreamUse() {
    // Both pointers are cleared so the format holds no reference to a stream the caller destroys
    // after returning, such as the TFileStream local in LoadFromFile.
    FFormat.SetSourceStream(nullptr);
    FFormat.SetWorkStream(nullptr);
  }
  TFormatStreamUse(const TFormatStreamUse&) = delete;
  TFormatStreamUse& operator=(const TFormatStreamUse&) = delete;

 private:
  TzamCustomStreamFormat& FFormat;
};

}  // namespace

void TzamCustomMemTable::LoadFromStreamFormat(TStream& stream, TzamCustomStreamFormat* format) {
  if (!format) throw EMemTableError("No format specified.");
  // The guard is declared before the try, so its destructor runs after FinishRead on both the
  // normal path and the rethrow path.
  TFormatStreamUse use(*format, stream);
  try {
    // FinishRead must also run when PrepareRead throws partway; it checks its held-lock and
    // disabled-controls flags, so it undoes only what was done.
    format->PrepareRead(*this);
    format->ReadBody(*this);
  } catch (...) {
    format->FinishRead(*this);  // a failure of its own replaces the first
    throw;
  }
  format->FinishRead(*this);
}

void TzamCustomMemTable::SaveToStreamFormat(TStream& stream, TzamCustomStreamFormat* format) {
  if (!format) throw EMemTableError("No format specified.");
  TFormatStreamUse use(*format, stream);
  format->PrepareWrite(*this);  // FinishWrite runs only after it completed
  try {
    format->WriteBody(*this);
  } catch (...) {
    format->FinishWrite(*this);
    throw;
  }
  format->FinishWrite(*this);
}

// --- persistence ---

void TzamCustomMemTable::PersistentLoad() {
  // Returns silently unless persistence is on, a file name is set and that file exists as a
  // regular file.
  if (!FPersistent || FPersistentFile.empty() || !FileExists(FPersistentFile)) return;
  {
    // FPersistent is false only for this block and is restored when the block ends, even on an
    // exception. FSaved is then left untouched, because the line after the block is not reached.
    TScopedValue<bool> notPersistent(FPersistent, false);
    LoadFromFile(FPersistentFile, FPersistentFormat);
    if (Active()) First();
  }
  FSaved = false;
}

void TzamCustomMemTable::PersistentSave() {
  // The save goes to a sibling ".$$$" file first, so a save that throws leaves the current
  // persistent file in place.
  const AnsiString temp = ChangeFileExt(FPersistentFile, ".$$$");
  SaveToFile(temp, FPersistentFormat);
  std::error_code ec;
  const std::filesystem::path target = FsPath(FPersistentFile);
  // Each std::filesystem call with ec overwrites it, so only the final rename's outcome reaches
  // the check below. Example with backup extension ".bak": t.bak is removed, t.mem becomes t.bak,
  // then t.$$$ becomes t.mem.
  if (FPersistentBackup) {
    const std::filesystem::path backup = FsPath(ChangeFileExt(FPersistentFile, FPersistentBackupExt));
    std::filesystem::remove(backup, ec);
    std::filesystem::rename(target, backup, ec);
  } else {
    std::filesystem::remove(target, ec);
  }
  std::filesystem::rename(FsPath(temp), target, ec);
  if (ec) throw EFCreateError(ExpandAnsiFileName(FPersistentFile), ec.message());
  FSaved = true;
}

}  // namespace zam

#pragma once
// The file system side of TIniFile, one file per platform
// (ini_file_io_posix.cpp, ini_file_io_win32.cpp); the parser and the
// minimal-edit writer in ini_file.cpp are the same everywhere.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ansi.h"

namespace zam {

// The bytes of a regular file of at most maxBytes. nullopt when it does not
// exist; `failed` is set when it exists but cannot be read whole (also when
// it is not a regular file or is larger). Never blocks on a FIFO.
std::optional<std::string> ReadIniFileBytes(const AnsiString& fileName, std::size_t maxBytes, bool& failed);

// Replaces the file by one holding `data` through a temporary file beside
// it, flushed before it takes the file's place; an existing file keeps its
// permissions (attributes). A read-only file is left alone. False on any
// failure, leaving the old file as it was.
bool ReplaceIniFile(const AnsiString& fileName, std::string_view data);

// The full path of the file, as the write error names it.
AnsiString IniFullPath(const AnsiString& fileName);

}  // namespace zam

#pragma once
// Private profile (INI) files in the manner of the Windows profile functions:
// "[Section]" headers and "Key=Value" lines; section and key names are
// compared without regard to ASCII letter case; blanks (space, tab) around
// names and values are dropped; a value enclosed in a matching pair of single
// or double quotes is read without them; lines whose first non-blank
// character is ';' are comments. The first matching section and the first
// matching key in it count.
//
// Contents are ANSI bytes (code page 950) passed through unchanged; a
// double-byte character's trail byte is never taken for ']' or folded as a
// letter. A file that opens with a UTF-16 LE or UTF-8 byte order mark holds
// text in that encoding instead: its names and values are converted from and
// to ANSI text, and it is written back in its own encoding (ini_text.h).
// CR LF, LF and a lone CR all end a line. The file name is ANSI text,
// converted to UTF-8 for the file system.
//
// Files may belong to other programs, so a write changes only the one line it
// must (or adds the key at the end of its section, or the section at the end
// of the file) and keeps every other byte: comments, spacing and line ends
// (new lines end as the file's first line does). A file that cannot be
// decoded reads as empty and is never rewritten.
// The file is replaced atomically through a temporary file beside it, which
// takes over the old file's permission bits.

#include <cstddef>
#include <string_view>

#include "platform/ansi.h"

namespace zam {

class TIniFile {
 public:
  // Reads see at most this many bytes of a value (a 2048-byte buffer).
  static constexpr std::size_t kMaxValueBytes = 2047;
  // Larger files read as empty and are never rewritten.
  static constexpr std::size_t kMaxFileBytes = 16u << 20;

  explicit TIniFile(AnsiString fileName);

  const AnsiString& FileName() const noexcept { return fileName_; }

  // The value of `ident` in `section`, or `defaultValue` when the file,
  // the section or the key is missing. Never fails.
  AnsiString ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const;

  // Sets `ident` in `section` to `value`, creating the file and the section
  // when needed. Raises EIniFileException "Unable to write to <full path>"
  // when the file cannot be written or cannot be decoded (ini_text.h), and
  // also when a name or the value cannot be stored on one line (line breaks
  // or NUL bytes, '=' in a key, ']' in a section name, empty names).
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);

 private:
  [[noreturn]] void RaiseWriteError() const;

  AnsiString fileName_;
};

}  // namespace zam

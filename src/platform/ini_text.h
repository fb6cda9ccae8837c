#pragma once
// The text encodings of a profile (INI) file, as the Windows profile functions
// read them: a file that opens with the UTF-16 LE byte order mark is UTF-16
// text; one that opens with the UTF-8 byte order mark is UTF-8 text; any other
// file is ANSI bytes. Decoding gives the text in one byte form to parse (ANSI
// bytes as they stand, the others as UTF-8); encoding gives the file's bytes
// back in the file's own encoding.

#include <optional>
#include <string>
#include <string_view>

#include "platform/ansi.h"

namespace zam {

enum class IniEncoding { kAnsi, kUtf8, kUtf16Le };

struct IniText {
  IniEncoding encoding = IniEncoding::kAnsi;
  std::string text;  // ANSI bytes for kAnsi, UTF-8 otherwise; no byte order mark

  // True when a byte may open a two-byte character whose second byte must
  // not be taken for a separator (code page 950); never so in UTF-8, whose
  // continuation bytes are never 7-bit characters.
  bool DoubleByte() const noexcept { return encoding == IniEncoding::kAnsi; }

  // Converts between ANSI text (the callers' form) and the text's own form.
  std::string FromAnsi(std::string_view ansi) const;
  AnsiString ToAnsi(std::string_view own) const;
};

// nullopt when the bytes are not valid in the encoding their start names
// (bad UTF-8 or UTF-16, an odd UTF-16 length, a byte order mark of another
// kind), or when ANSI text holds NUL bytes (UTF-16 without its mark, for
// instance): such a file cannot be understood and must not be rewritten.
std::optional<IniText> DecodeIniText(std::string_view bytes);
std::string EncodeIniText(const IniText& text);

}  // namespace zam

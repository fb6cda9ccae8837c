#include "platform/ini_file.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/exceptions.h"
#include "platform/ini_file_io.h"
#include "platform/ini_text.h"

namespace zam {
namespace {

constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char FoldAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `b` opens a double-byte character of the text's encoding.
bool OpensPair(unsigned char b, bool doubleByte) noexcept { return doubleByte && IsLeadByte(b); }

// Names compare without regard to ASCII letter case; the trail byte of a
// double-byte character is compared as it stands (it may lie in 'A'..'z').
bool SameName(std::string_view a, std::string_view b, bool doubleByte) noexcept {
  if (a.size() != b.size()) return false;
  bool trail = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (trail) {
      if (a[i] != b[i]) return false;
      trail = false;
    } else {
      if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
      trail = OpensPair(static_cast<unsigned char>(a[i]), doubleByte);
    }
  }
  return true;
}

// Index of the first `c` that is not a trail byte, or npos.
std::size_t FindAnsiChar(std::string_view s, char c, bool doubleByte = true) noexcept {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c) return i;
    if (OpensPair(static_cast<unsigned char>(s[i]), doubleByte)) ++i;
  }
  return std::string_view::npos;
}

// At most `limit` bytes of `s`, never ending inside a double-byte character.
std::string_view Truncate(std::string_view s, std::size_t limit) noexcept {
  if (s.size() <= limit) return s;
  std::size_t i = 0;
  while (i < limit) {
    std::size_t step = IsLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return s.substr(0, i);
}

// One line of the file: [begin, contentEnd) is its text without the line
// end; [contentEnd, end) is "\r\n", "\n", "\r" or nothing (last line).
struct Line {
  std::size_t begin;
  std::size_t contentEnd;
  std::size_t end;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t contentEnd = std::min(text.find_first_of("\r\n", pos), text.size());
    std::size_t end = contentEnd;
    if (end < text.size()) end += text.compare(end, 2, "\r\n") == 0 ? 2u : 1u;
    lines.push_back({pos, contentEnd, end});
    pos = end;
  }
  return lines;
}

enum class LineKind { kBlank, kComment, kSection, kEntry, kOther };

struct ParsedLine {
  LineKind kind = LineKind::kBlank;
  std::string_view name;       // section or key name, trimmed
  std::size_t valueBegin = 0;  // entry value, trimmed, as offsets into the file
  std::size_t valueEnd = 0;
};

ParsedLine ParseLine(std::string_view text, const Line& line, bool doubleByte) {
  ParsedLine parsed;
  std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
  std::string_view trimmed = Trim(content);
  if (trimmed.empty()) return parsed;
  if (trimmed.front() == ';') {
    parsed.kind = LineKind::kComment;
    return parsed;
  }
  if (trimmed.front() == '[') {
    std::string_view inner = trimmed.substr(1);
    std::size_t close = FindAnsiChar(inner, ']', doubleByte);
    parsed.kind = LineKind::kSection;
    parsed.name = Trim(inner.substr(0, close));
    return parsed;
  }
  std::size_t eq = FindAnsiChar(content, '=', doubleByte);
  if (eq == std::string_view::npos || Trim(content.substr(0, eq)).empty()) {
    parsed.kind = LineKind::kOther;
    return parsed;
  }
  parsed.kind = LineKind::kEntry;
  parsed.name = Trim(content.substr(0, eq));
  std::size_t b = eq + 1;
  while (b < content.size() && IsBlank(content[b])) ++b;
  std::size_t e = content.size();
  while (e > b && IsBlank(content[e - 1])) --e;
  parsed.valueBegin = line.begin + b;
  parsed.valueEnd = line.begin + e;
  return parsed;
}

// Where a key lives in the file.
struct Lookup {
  std::optional<std::size_t> sectionLine;  // header line of the first matching section
  std::optional<std::size_t> entryLine;    // first matching entry in that section
  std::size_t lastContentLine = 0;         // last header or non-comment line of the section
  ParsedLine entry;
};

// `section` and `ident` are ANSI text.
Lookup Find(const IniText& file, const std::vector<Line>& lines, std::string_view section, std::string_view ident) {
  Lookup found;
  const std::string wantSection = file.FromAnsi(Trim(section));
  const std::string wantIdent = file.FromAnsi(Trim(ident));
  const bool doubleByte = file.DoubleByte();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ParsedLine parsed = ParseLine(file.text, lines[i], doubleByte);
    if (!found.sectionLine) {
      if (parsed.kind == LineKind::kSection && SameName(parsed.name, wantSection, doubleByte)) {
        found.sectionLine = i;
        found.lastContentLine = i;
      }
      continue;
    }
    if (parsed.kind == LineKind::kSection) break;  // end of the section
    if (parsed.kind == LineKind::kEntry || parsed.kind == LineKind::kOther) found.lastContentLine = i;
    if (parsed.kind == LineKind::kEntry && !found.entryLine && SameName(parsed.name, wantIdent, doubleByte)) {
      found.entryLine = i;
      found.entry = parsed;
    }
  }
  return found;
}

// Line ends and NUL bytes cannot be stored inside one line of the file.
bool HasLineBreak(std::string_view s) noexcept {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

TIniFile::TIniFile(AnsiString fileName) : fileName_(std::move(fileName)) {}

AnsiString TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const {
  bool failed = false;
  std::optional<std::string> bytes = ReadIniFileBytes(fileName_, kMaxFileBytes, failed);
  std::optional<IniText> file = bytes ? DecodeIniText(*bytes) : std::nullopt;
  AnsiString result(defaultValue);
  if (file) {
    std::vector<Line> lines = SplitLines(file->text);
    Lookup found = Find(*file, lines, section, ident);
    if (found.entryLine) {
      std::string_view value =
          std::string_view(file->text).substr(found.entry.valueBegin, found.entry.valueEnd - found.entry.valueBegin);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      result = file->ToAnsi(value);
    }
  }
  return AnsiString(Truncate(result, kMaxValueBytes));
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  std::string_view sectionName = Trim(section);
  std::string_view key = Trim(ident);
  if (sectionName.empty() || key.empty() || HasLineBreak(sectionName) || HasLineBreak(key) || HasLineBreak(value) ||
      FindAnsiChar(sectionName, ']') != std::string_view::npos || FindAnsiChar(key, '=') != std::string_view::npos ||
      key.front() == ';' || key.front() == '[') {
    RaiseWriteError();
  }

  bool failed = false;
  std::optional<IniText> file = DecodeIniText(ReadIniFileBytes(fileName_, kMaxFileBytes, failed).value_or(std::string()));
  // Never overwrite what could not be read or understood: a section added
  // to a file whose own sections were not recognised would shadow them.
  if (failed || !file) RaiseWriteError();
  std::string& text = file->text;

  std::vector<Line> lines = SplitLines(text);
  // New lines end the way the file's first line does.
  const Line* firstEnded = lines.empty() || lines.front().contentEnd == lines.front().end ? nullptr : &lines.front();
  const std::string eol =
      firstEnded ? text.substr(firstEnded->contentEnd, firstEnded->end - firstEnded->contentEnd) : "\r\n";
  const std::string ownValue = file->FromAnsi(value);
  std::string entry = file->FromAnsi(key) + "=" + ownValue;

  Lookup found = Find(*file, lines, sectionName, key);
  if (found.entryLine) {
    text.replace(found.entry.valueBegin, found.entry.valueEnd - found.entry.valueBegin, ownValue);
  } else if (found.sectionLine) {
    const Line& after = lines[found.lastContentLine];
    if (after.contentEnd == after.end) {  // last line of the file, without a line end
      text.insert(after.end, std::string(eol) + entry);
    } else {
      text.insert(after.end, entry + std::string(eol));
    }
  } else {
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += eol;
    text += "[";
    text += file->FromAnsi(sectionName);
    text += "]";
    text += eol;
    text += entry;
    text += eol;
  }
  if (!ReplaceIniFile(fileName_, EncodeIniText(*file))) RaiseWriteError();
}

void TIniFile::RaiseWriteError() const { throw EIniFileException("Unable to write to " + IniFullPath(fileName_)); }

}  // namespace zam

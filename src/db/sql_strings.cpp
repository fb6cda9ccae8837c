/*
 * Keeps statement lines in a vector. Clear, Add and SetText each call OnChange afterwards, even
 * when the input is empty or nothing changed. Text joins the lines back with a '\n' after each
 * one.
 */
#include "db/sql_strings.h"

#include <string>

#include "platform/exceptions.h"

namespace zam {

const AnsiString& TSQLStrings::operator[](int index) const {
  if (index < 0 || index >= Count()) {
    throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return FLines[static_cast<std::size_t>(index)];
}

void TSQLStrings::Clear() {
  FLines.clear();
  Changed();
}

int TSQLStrings::Add(const AnsiString& line) {
  FLines.push_back(line);
  Changed();
  return Count() - 1;
}

AnsiString TSQLStrings::Text() const {
  AnsiString text;
  for (const AnsiString& line : FLines) {
    text += line;
    text += '\n';
  }
  return text;
}

void TSQLStrings::SetText(std::string_view text) {
  FLines.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    FLines.emplace_back(text.substr(start, end - start));
    // A "\r\n" pair counts as one break because end moves onto the '\n'. So "a\r\nb\n" gives "a"
    // and "b", and a trailing break adds no empty line, while "a\n\nb" keeps an empty middle line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  Changed();
}

}  // namespace zam

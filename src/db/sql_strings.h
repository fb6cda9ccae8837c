#pragma once
// The statement lines of a query: a small list of ANSI text lines. Every
// change calls OnChange (the query closes itself there).

#include <functional>
#include <string_view>
#include <vector>

#include "platform/ansi.h"

namespace zam {

class TSQLStrings {
 public:
  int Count() const { return static_cast<int>(FLines.size()); }
  // ERangeError "List index out of bounds (%d)" outside 0..Count-1.
  const AnsiString& operator[](int index) const;
  void Clear();
  // Appends one line; returns its index.
  int Add(const AnsiString& line);
  // Every line followed by a line break ("\n").
  AnsiString Text() const;
  // Replaces the lines by those of `text`, split at "\r\n", "\n" or "\r".
  void SetText(std::string_view text);

  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::vector<AnsiString> FLines;
};

}  // namespace zam

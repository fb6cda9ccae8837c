#pragma once
// OLE DB connection strings: "Keyword=Value" pairs separated by ';'.
//
// Parsing rules: blanks around keywords and unquoted values are dropped;
// keywords compare without regard to ASCII case; "==" inside a keyword stands
// for one '='; a value that starts with " or ' runs to the matching closing
// quote, a doubled quote inside standing for one, and only blanks may follow
// it before the next ';'; empty pairs (";;") are skipped. When a keyword
// occurs more than once the last occurrence counts, except for Provider,
// where the first one does.
//
// The text is UTF-8 or ANSI (code page 950): every syntax character is 7-bit
// and below 0x40, so it is never the trail byte of a double-byte character.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zam {

class TConnectionString {
 public:
  using Pair = std::pair<std::string, std::string>;

  TConnectionString() = default;

  // Raises EDatabaseError for text that does not follow the rules above; the
  // message never repeats any part of the text (it may hold a password).
  static TConnectionString Parse(std::string_view text);

  // The pairs in the order they were given, duplicates included.
  const std::vector<Pair>& Pairs() const noexcept { return pairs_; }

  // The value that counts for `keyword`, or nullopt when it is absent.
  std::optional<std::string> Value(std::string_view keyword) const;

  // Replaces every occurrence of `keyword` by one pair at the place of the
  // first, or appends the pair.
  void Set(std::string_view keyword, std::string_view value);

  // "K1=V1;K2=V2": keywords with '=' doubled, values quoted where needed.
  std::string ToString() const;

 private:
  std::vector<Pair> pairs_;
};

// The value as it must stand in a connection string: unchanged when that is
// safe, otherwise enclosed in quotes -- when it holds ';', a quote, or
// leading or trailing blanks. Double quotes are used unless the value holds a
// double quote and no single quote; a quote of the enclosing kind is doubled.
std::string QuoteConnectionValue(std::string_view value);

// The keyword with every '=' doubled.
std::string QuoteConnectionKeyword(std::string_view keyword);

bool SameKeyword(std::string_view a, std::string_view b) noexcept;

}  // namespace zam

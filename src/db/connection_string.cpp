/*
 * Parses, queries, edits and writes back connection strings kept as an ordered list of
 * keyword/value pairs. Parse fills pairs_ in text order and keeps duplicates. Value settles
 * duplicates when a keyword is read, and Set collapses them when one is written. ToString passes
 * each keyword and value through the two quoting functions so that Parse can read the result back.
 * SameKeyword is the keyword comparison that all of them use.
 */
#include "db/connection_string.h"

#include "platform/exceptions.h"

namespace zam {
namespace {

// Blanks are space, tab, CR and LF; Trim and the value rules in Parse both use this set.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void Malformed() { throw EDatabaseError("Format of the initialization string is not valid."); }

}  // namespace

// Both sides are trimmed, then compared byte by byte with only a-z folded to upper case, so "
// provider" matches "PROVIDER". Other bytes, non-ASCII ones included, must match exactly.
bool SameKeyword(std::string_view a, std::string_view b) noexcept {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

TConnectionString TConnectionString::Parse(std::string_view text) {
  TConnectionString result;
  std::size_t pos = 0;
  const std::size_t n = text.size();
  // Each round consumes one pair and its ';'. An empty text gives no pairs. After a trailing ';',
  // pos stands at n, so the ++pos below moves it past n and ends the loop.
  while (pos < n) {
    // Keyword: up to a single '='; "==" is a literal '='.
    std::string keyword;
    bool sawEquals = false;
    while (pos < n) {
      char c = text[pos];
      if (c == '=') {
        // Example: "a==b=c" gives keyword "a=b" and value "c".
        if (pos + 1 < n && text[pos + 1] == '=') {
          keyword += '=';
          pos += 2;
          continue;
        }
        ++pos;
        sawEquals = true;
        break;
      }
      if (c == ';') break;
      keyword += c;
      ++pos;
    }
    // A ';' or the end came before any '='. Only a blank run is accepted here: the empty pair in
    // "a=1;;b=2" is skipped, but "a=1;x;b=2" raises.
    if (!sawEquals) {
      if (!Trim(keyword).empty()) Malformed();  // a keyword without a value
      ++pos;                                    // empty pair
      continue;
    }
    std::string_view key = Trim(keyword);
    if (key.empty()) Malformed();

    // Value.
    while (pos < n && IsBlank(text[pos])) ++pos;
    std::string value;
    if (pos < n && (text[pos] == '"' || text[pos] == '\'')) {
      // Example: 'It''s' gives It's. Blanks inside the quotes are kept.
      const char quote = text[pos++];
      bool closed = false;
      while (pos < n) {
        if (text[pos] == quote) {
          if (pos + 1 < n && text[pos + 1] == quote) {
            value += quote;
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        value += text[pos++];
      }
      if (!closed) Malformed();
      while (pos < n && IsBlank(text[pos])) ++pos;
      // Only blanks may follow the closing quote, so x='a'b raises.
      if (pos < n && text[pos] != ';') Malformed();
    } else {
      // An unquoted value runs to the next ';' and loses its outer blanks, so "k= a b ;" gives "a
      // b".
      std::size_t end = text.find(';', pos);
      if (end == std::string_view::npos) end = n;
      value = std::string(Trim(text.substr(pos, end - pos)));
      pos = end;
    }
    ++pos;  // the ';' (or past the end)
    result.pairs_.emplace_back(std::string(key), std::move(value));
  }
  return result;
}

std::optional<std::string> TConnectionString::Value(std::string_view keyword) const {
  // For Provider the loop stops at the first match. For any other keyword it runs to the end, so
  // the last match is kept.
  const bool firstWins = SameKeyword(keyword, "Provider");
  std::optional<std::string> found;
  for (const Pair& p : pairs_) {
    if (!SameKeyword(p.first, keyword)) continue;
    found = p.second;
    if (firstWins) break;
  }
  return found;
}

void TConnectionString::Set(std::string_view keyword, std::string_view value) {
  bool placed = false;
  // Example: with pairs a=1;b=2;A=3, Set("a","9") gives a=9;b=2. The first match keeps its place
  // and its keyword spelling, and later matches are erased.
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (!SameKeyword(it->first, keyword)) {
      ++it;
    } else if (!placed) {
      it->second = std::string(value);
      placed = true;
      ++it;
    } else {
      it = pairs_.erase(it);
    }
  }
  // The appended keyword is trimmed, as Parse would have trimmed it.
  if (!placed) pairs_.emplace_back(std::string(Trim(keyword)), std::string(value));
}

std::string TConnectionString::ToString() const {
  std::string out;
  for (const Pair& p : pairs_) {
    if (!out.empty()) out += ';';
    out += QuoteConnectionKeyword(p.first);
    out += '=';
    out += QuoteConnectionValue(p.second);
  }
  return out;
}

std::string QuoteConnectionValue(std::string_view value) {
  const bool hasDouble = value.find('"') != std::string_view::npos;
  const bool hasSingle = value.find('\'') != std::string_view::npos;
  // A value is quoted whenever Parse would otherwise split it at ';', take it as quoted, or trim
  // its outer blanks. An empty value stays empty.
  const bool needsQuotes = hasDouble || hasSingle || value.find(';') != std::string_view::npos ||
                           (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())));
  if (!needsQuotes) return std::string(value);
  // Examples: a;b gives "a;b"; say "hi" gives 'say "hi"'; it's "x" gives "it's ""x""" because
  // double quotes enclose it and its own double quotes are doubled.
  const char quote = (hasDouble && !hasSingle) ? '\'' : '"';
  std::string out(1, quote);
  for (char c : value) {
    out += c;
    if (c == quote) out += c;
  }
  out += quote;
  return out;
}

std::string QuoteConnectionKeyword(std::string_view keyword) {
  std::string out;
  for (char c : keyword) {
    out += c;
    if (c == '=') out += '=';
  }
  return out;
}

}  // namespace zam

/*
 * Implements the index string comparisons. CompareAnsiText and CompareWideText read the flag bits,
 * cut partial keys, and then dispatch to the ordinal, case-folding or locale comparer. Every
 * comparer reduces its result to -1, 0 or 1. When one text is a prefix of the other, the shorter
 * one sorts first.
 */
#include "memtable/zam_string.h"

#include <algorithm>
#include <cstring>

namespace zam {

namespace {

// Maps any int to -1, 0 or 1; memcmp and compare only promise a sign.
int Sign(int v) noexcept { return (v > 0) - (v < 0); }

template <class View>
int CompareLengths(const View& a, const View& b) noexcept {
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

unsigned char UpperAscii(unsigned char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

bool IsLeadSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrailSurrogate(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// ANSI text to UTF-16; 7-bit text is widened directly.
void Widen(std::string_view s, std::u16string& out) {
  // Pure 7-bit text is widened byte by byte without a code page conversion.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(s.begin(), s.end());
  } else {
    out = AnsiToWide(s);
  }
}

// Length of the longest prefix of s, at most n bytes, that does not end
// inside a double-byte character.
std::size_t AnsiCharBoundary(std::string_view s, std::size_t n) noexcept {
  std::size_t p = 0;
  while (p < n) {
    // Example with n 3: for "a" followed by a lead and a trail byte, the result is 3. When a lead
    // byte sits at index 2, the result is 2, because the character would end past n.
    const std::size_t step = IsLeadByte(static_cast<unsigned char>(s[p])) ? 2 : 1;
    if (p + step > n) break;
    p += step;
  }
  return p;
}

}  // namespace

// Called only for its exception: TCollation::Of raises when no collator exists for the id.
void CheckLocale(int localeId) { TCollation::Of(localeId, false); }

int CompareAnsiOrdinal(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  // A length of 0 skips memcmp, because an empty view may carry a null data pointer.
  const int r = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return r != 0 ? Sign(r) : CompareLengths(a, b);
}

int CompareAnsiCaseInsensitive(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  // While the texts agree their characters start at the same bytes, so one
  // flag tells for both whether the byte is the second of a character.
  bool trail = false;
  for (std::size_t k = 0; k < n; ++k) {
    unsigned char ca = static_cast<unsigned char>(a[k]);
    unsigned char cb = static_cast<unsigned char>(b[k]);
    if (trail) {
      trail = false;
    } else {
      // The flag is taken from a only. This is enough, because once the bytes differ the function
      // returns at once. A trail byte is compared unfolded, so its value stays as it is even when
      // it falls in a..z.
      trail = IsLeadByte(ca);
      ca = UpperAscii(ca);
      cb = UpperAscii(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return CompareLengths(a, b);
}

int CompareWideOrdinal(std::u16string_view a, std::u16string_view b) noexcept {
  // Compares code unit values, so a surrogate unit such as 0xD800 sorts below 0xE000 even when it
  // encodes a higher code point.
  const int r = a.compare(b);
  return Sign(r);
}

int CompareWideCaseInsensitive(std::u16string_view a, std::u16string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    // Each unit is folded on its own, so surrogate halves are not joined into a code point first.
    const char16_t ca = UpperCaseUnit(a[k]);
    const char16_t cb = UpperCaseUnit(b[k]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return CompareLengths(a, b);
}

int CompareAnsiLocale(int localeId, std::string_view a, std::string_view b, bool caseInsensitive) {
  const TCollation& collation = TCollation::Of(localeId, caseInsensitive);
  // The buffers are per thread and keep their capacity between calls, so repeated comparisons on
  // one thread do not allocate again.
  thread_local std::u16string wa, wb;
  Widen(a, wa);
  Widen(b, wb);
  return collation.Compare(wa, wb);
}

int CompareWideLocale(int localeId, std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
  return TCollation::Of(localeId, caseInsensitive).Compare(a, b);
}

void CutToPartialKey(std::string_view& a, std::string_view& b, bool keepCharacters) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  if (keepCharacters) {
    a = a.substr(0, AnsiCharBoundary(a, n));
    b = b.substr(0, AnsiCharBoundary(b, n));
  } else {
    a = a.substr(0, n);
    b = b.substr(0, n);
  }
}

void CutToPartialKey(std::u16string_view& a, std::u16string_view& b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  auto cut = [n](std::u16string_view s) {
    std::size_t m = n;
    // Moves back one unit only when the cut falls between a lead and its trail. For example, with
    // n 3, s[2] a lead and s[3] a trail, m becomes 2.
    if (m > 0 && m < s.size() && IsLeadSurrogate(s[m - 1]) && IsTrailSurrogate(s[m])) --m;
    return s.substr(0, m);
  };
  a = cut(a);
  b = cut(b);
}

int CompareAnsiText(std::string_view a, std::string_view b, unsigned flags, int localeId) {
  const bool caseInsensitive = (flags & scfCaseInsensitive) != 0;
  const bool useLocale = (flags & scfIgnoreLocale) == 0;
  // Only the locale path keeps double-byte characters whole, because its text is converted to
  // UTF-16 afterwards.
  if (flags & scfPartialKey) CutToPartialKey(a, b, useLocale);
  if (useLocale) return CompareAnsiLocale(localeId, a, b, caseInsensitive);
  return caseInsensitive ? CompareAnsiCaseInsensitive(a, b) : CompareAnsiOrdinal(a, b);
}

int CompareWideText(std::u16string_view a, std::u16string_view b, unsigned flags, int localeId) {
  const bool caseInsensitive = (flags & scfCaseInsensitive) != 0;
  const bool useLocale = (flags & scfIgnoreLocale) == 0;
  if (flags & scfPartialKey) {
    if (useLocale) {
      CutToPartialKey(a, b);
    } else {
      // The ordinal and case-folding paths compare code units, so the cut is made at n without
      // regard to surrogate pairs.
      const std::size_t n = std::min(a.size(), b.size());
      a = a.substr(0, n);
      b = b.substr(0, n);
    }
  }
  if (useLocale) return CompareWideLocale(localeId, a, b, caseInsensitive);
  return caseInsensitive ? CompareWideCaseInsensitive(a, b) : CompareWideOrdinal(a, b);
}

}  // namespace zam

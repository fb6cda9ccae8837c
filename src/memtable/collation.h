#pragma once
// Locale-aware string order of the in-memory table ("collation"), one small
// unit with a side per platform:
//
// - POSIX (collation_posix.cpp): ICU. A Windows locale id (LCID) is mapped
//   to an ICU locale with uloc_getLocaleForLCID, which also knows the
//   alternative sort orders of a sort id (0x10407, German phone book, gives
//   "de_DE@collation=phonebook"); the collator compares at strength
//   secondary when case-insensitive, tertiary otherwise, and without the
//   script reordering of the Chinese tailorings (letters and digits stay
//   before Han characters, as in the code page). Sort keys come from
//   ucol_getSortKey.
// - Windows (collation_win32.cpp): the system's own collation for the id
//   itself (LCIDToLocaleName, IsValidLocaleName), CompareStringEx with
//   NORM_IGNORECASE when case-insensitive, sort keys from
//   LCMapStringEx(LCMAP_SORTKEY).
//
// On both sides the ids 1024 (user default) and 2048 (system default) mean
// zh-TW, as on the systems served, 1028 is zh-TW (stroke order) and 0x30404
// zh-TW in Bopomofo order. An id that maps to no locale raises
// EMemTableInvalidLocale "Invalid locale.".
//
// Plain C++ over UTF-16 text; callers convert ANSI text first.

#include <memory>
#include <string>
#include <string_view>

namespace zam {

constexpr int kLocaleUserDefault = 1024;
constexpr int kLocaleSystemDefault = 2048;
constexpr int kLocaleZhTW = 1028;
constexpr int kLocaleZhTWBopomofo = 0x30404;

// The platform's name of the collation of a locale id: an ICU locale id
// ("zh_TW", "en_US") on POSIX systems, a locale name ("zh-TW", "en-US") on
// Windows; empty when the id maps to nothing.
std::string CollationLocaleName(int localeId);

// Whether localeId has a collation (CollationLocaleName is not empty and
// the system accepts it).
bool IsLocaleSupported(int localeId);

class TCollation {
 public:
  // The collation of a locale id. Made once per thread, locale id and
  // case sensitivity, and kept for the thread's life, so the reference
  // stays valid on that thread. Raises EMemTableInvalidLocale.
  static const TCollation& Of(int localeId, bool caseInsensitive);

  // -1, 0 or 1. Full lengths count (embedded NULs included).
  int Compare(std::u16string_view a, std::u16string_view b) const;

  // Appends the sort key of `text` to `out`: a byte string whose unsigned
  // byte order (std::string's operator<, memcmp then length) agrees with
  // Compare, equal keys for equal texts. The key ends with a zero byte.
  // Empty text has a fixed key that sorts before every other text's key
  // (the system's sort key function refuses empty text on Windows).
  void AppendSortKey(std::u16string_view text, std::string& out) const;

  // Appends the compact key of `text` and returns true when every code
  // unit of it sorts by one collation weight that no neighbour can change
  // (most of the code page 950 repertoire): the characters' primary
  // weights, two or three bytes each, a zero byte and, when the form has
  // them, one tertiary byte per character and a zero byte. Compact keys of
  // one form order among themselves exactly as the sort keys of the same
  // texts do (equal when those are equal), but not against sort keys or
  // keys of another form. A text that needs a wider form than `form` (a
  // three-byte weight, a tertiary weight other than the common one when
  // case-sensitive) widens it and takes the wider form: keys appended
  // before in the narrower form must then be made again. For any other
  // text, and on systems without them, returns false and leaves `out` and
  // `form` as they were.
  struct TCompactForm {
    bool threeBytePrimaries = false;
    bool tertiary = false;
    bool operator==(const TCompactForm&) const = default;
  };
  bool AppendCompactKey(std::u16string_view text, TCompactForm& form, std::string& out) const;

  ~TCollation();
  TCollation(const TCollation&) = delete;
  TCollation& operator=(const TCollation&) = delete;

  struct Impl;  // the platform's collator

 private:
  explicit TCollation(std::unique_ptr<Impl> impl) noexcept;
  // A new collation; raises EMemTableInvalidLocale.
  static std::unique_ptr<TCollation> Make(int localeId, bool caseInsensitive);
  std::unique_ptr<Impl> impl_;
};

// The simple upper-case mapping of one UTF-16 code unit (a surrogate stays
// as it is): the fold of the case-insensitive comparison without locale.
char16_t UpperCaseUnit(char16_t c) noexcept;

}  // namespace zam

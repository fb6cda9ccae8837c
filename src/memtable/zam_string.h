#pragma once
// String comparisons of the in-memory table's indexes.
//
// Every comparison returns -1, 0 or 1 and takes the full length of its
// arguments (embedded NUL bytes count).
//
// - Ordinal: unsigned byte order (ANSI) or UTF-16 code unit order (wide).
// - Case-insensitive without locale: ANSI folds the ASCII letters a..z to
//   upper case and nothing else; the second byte of a double-byte character
//   of code page 950 is never folded. Wide folds every code unit by its
//   simple upper-case mapping.
// - Locale: the collation of a Windows locale id (LCID), see
//   memtable/collation.h; ANSI text is converted from code page 950 to
//   UTF-16 first. A locale id that maps to no locale raises
//   EMemTableInvalidLocale "Invalid locale.".
// - Partial key: both texts are cut to the shorter one's length before the
//   comparison (so a key matches every text that begins with it).

#include <string_view>

#include "memtable/collation.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {

// Option bits of a string comparison; the values are those of an index
// field's option byte, so that byte can be passed as it stands (its other
// bits are ignored).
enum TzamStringCompareFlag : unsigned {
  scfCaseInsensitive = 0x02,
  scfPartialKey = 0x04,
  scfIgnoreLocale = 0x10,
};

// Raises EMemTableInvalidLocale when no collator can be made for localeId.
void CheckLocale(int localeId);

int CompareAnsiOrdinal(std::string_view a, std::string_view b) noexcept;
int CompareAnsiCaseInsensitive(std::string_view a, std::string_view b) noexcept;
int CompareAnsiLocale(int localeId, std::string_view a, std::string_view b, bool caseInsensitive);

int CompareWideOrdinal(std::u16string_view a, std::u16string_view b) noexcept;
int CompareWideCaseInsensitive(std::u16string_view a, std::u16string_view b) noexcept;
int CompareWideLocale(int localeId, std::u16string_view a, std::u16string_view b, bool caseInsensitive);

// Cuts both texts to the shorter one's length. For ANSI text on the locale
// path the cut moves back to the start of a double-byte character it would
// split, and for wide text to the start of a surrogate pair.
void CutToPartialKey(std::string_view& a, std::string_view& b, bool keepCharacters) noexcept;
void CutToPartialKey(std::u16string_view& a, std::u16string_view& b) noexcept;

// The comparison an index field asks for: flags from TzamStringCompareFlag,
// localeId used unless scfIgnoreLocale is set.
int CompareAnsiText(std::string_view a, std::string_view b, unsigned flags, int localeId);
int CompareWideText(std::u16string_view a, std::u16string_view b, unsigned flags, int localeId);

}  // namespace zam

#include <utility>

#include "memtable/collation.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"
#include "platform/win32.h"

namespace zam {
namespace {

constexpr const char* kInvalidLocale = "Invalid locale.";

// LCMapStringEx refuses empty text. The key of a text with no weights at
// all (every level empty: the four level separators, then the end) sorts
// before every other key and equals the key of a text that compares equal
// to empty text.
constexpr char kEmptyTextKey[] = "\x01\x01\x01\x01";  // and the closing zero

[[noreturn]] void InvalidLocale() { throw EMemTableInvalidLocale(kInvalidLocale); }

int Length(std::size_t n) {
  if (n > 0x3FFFFFFF) InvalidLocale();
  return static_cast<int>(n);
}

}  // namespace

struct TCollation::Impl {
  std::u16string localeName;
  DWORD flags = 0;
};

std::string CollationLocaleName(int localeId) {
  switch (localeId) {
    case kLocaleUserDefault:
    case kLocaleSystemDefault:
    case kLocaleZhTW:
      return "zh-TW";
    case kLocaleZhTWBopomofo:
      return "zh-TW_pronun";
    default:
      break;
  }
  if (localeId <= 0) return {};
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const int n = LCIDToLocaleName(static_cast<LCID>(localeId), name, LOCALE_NAME_MAX_LENGTH, 0);
  if (n <= 1) return {};
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(name), static_cast<std::size_t>(n - 1)));
}

bool IsLocaleSupported(int localeId) {
  const std::string name = CollationLocaleName(localeId);
  return !name.empty() && IsValidLocaleName(win32::Wide(AnsiToWide(name))) != 0;
}

TCollation::TCollation(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
TCollation::~TCollation() = default;

std::unique_ptr<TCollation> TCollation::Make(int localeId, bool caseInsensitive) {
  if (!IsLocaleSupported(localeId)) InvalidLocale();
  auto impl = std::make_unique<Impl>();
  impl->localeName = AnsiToWide(CollationLocaleName(localeId));
  impl->flags = caseInsensitive ? NORM_IGNORECASE : 0;
  return std::unique_ptr<TCollation>(new TCollation(std::move(impl)));
}

int TCollation::Compare(std::u16string_view a, std::u16string_view b) const {
  const int r = CompareStringEx(win32::Wide(impl_->localeName), impl_->flags, win32::Wide(a), Length(a.size()),
                                win32::Wide(b), Length(b.size()), nullptr, nullptr, 0);
  if (r == 0) InvalidLocale();
  return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}

void TCollation::AppendSortKey(std::u16string_view text, std::string& out) const {
  if (text.empty()) {
    out.append(kEmptyTextKey, sizeof kEmptyTextKey);
    return;
  }
  const DWORD flags = LCMAP_SORTKEY | impl_->flags;
  const int need = LCMapStringEx(win32::Wide(impl_->localeName), flags, win32::Wide(text), Length(text.size()), nullptr,
                                 0, nullptr, nullptr, 0);
  if (need <= 0) InvalidLocale();
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(need));
  // With LCMAP_SORTKEY the destination is a byte buffer of `need` bytes.
  const int n = LCMapStringEx(win32::Wide(impl_->localeName), flags, win32::Wide(text), Length(text.size()),
                              reinterpret_cast<wchar_t*>(out.data() + at), need, nullptr, nullptr, 0);
  if (n <= 0) InvalidLocale();
  out.resize(at + static_cast<std::size_t>(n));
}

// The system's sort keys are not built from per-character weights that
// could be read here; every text takes AppendSortKey.
bool TCollation::AppendCompactKey(std::u16string_view, TCompactForm&, std::string&) const { return false; }

char16_t UpperCaseUnit(char16_t c) noexcept {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  wchar_t in = static_cast<wchar_t>(c);
  wchar_t upper = in;
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &upper, 1, nullptr, nullptr, 0) != 1) return c;
  return static_cast<char16_t>(upper);
}

}  // namespace zam

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include <utility>

#include "memtable/collation.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

constexpr const char* kInvalidLocale = "Invalid locale.";

}  // namespace

struct TCollation::Impl {
  std::unique_ptr<icu::Collator> collator;
};

std::string CollationLocaleName(int localeId) {
  switch (localeId) {
    case kLocaleUserDefault:
    case kLocaleSystemDefault:
    case kLocaleZhTW:
      return "zh_TW";
    case kLocaleZhTWBopomofo:
      return "zh_TW@collation=zhuyin";
    default:
      break;
  }
  if (localeId <= 0) return {};
  char name[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = uloc_getLocaleForLCID(static_cast<uint32_t>(localeId), name, sizeof name, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || n <= 0) return {};
  return std::string(name, static_cast<std::size_t>(n));
}

bool IsLocaleSupported(int localeId) { return !CollationLocaleName(localeId).empty(); }

TCollation::TCollation(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
TCollation::~TCollation() = default;

std::unique_ptr<TCollation> TCollation::Make(int localeId, bool caseInsensitive) {
  const std::string name = CollationLocaleName(localeId);
  if (name.empty()) throw EMemTableInvalidLocale(kInvalidLocale);
  UErrorCode status = U_ZERO_ERROR;
  auto impl = std::make_unique<Impl>();
  impl->collator.reset(icu::Collator::createInstance(icu::Locale::createCanonical(name.c_str()), status));
  if (U_FAILURE(status) || impl->collator == nullptr) throw EMemTableInvalidLocale(kInvalidLocale);
  impl->collator->setStrength(caseInsensitive ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  // The Chinese tailorings move Han characters before all other scripts;
  // the table's string order keeps letters and digits first, as the code
  // page does, so that reordering is removed.
  const int32_t noReorder[] = {UCOL_REORDER_CODE_NONE};
  impl->collator->setReorderCodes(noReorder, 1, status);
  if (U_FAILURE(status)) throw EMemTableInvalidLocale(kInvalidLocale);
  return std::unique_ptr<TCollation>(new TCollation(std::move(impl)));
}

int TCollation::Compare(std::u16string_view a, std::u16string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = impl_->collator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                      static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) throw EMemTableInvalidLocale(kInvalidLocale);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

void TCollation::AppendSortKey(std::u16string_view text, std::string& out) const {
  constexpr int32_t kFirstTry = 64;
  const std::size_t at = out.size();
  out.resize(at + kFirstTry);
  const auto length = static_cast<int32_t>(text.size());
  int32_t need = impl_->collator->getSortKey(text.data(), length, reinterpret_cast<uint8_t*>(out.data() + at), kFirstTry);
  if (need > kFirstTry) {
    out.resize(at + static_cast<std::size_t>(need));
    need = impl_->collator->getSortKey(text.data(), length, reinterpret_cast<uint8_t*>(out.data() + at), need);
  }
  if (need <= 0) throw EMemTableInvalidLocale(kInvalidLocale);
  out.resize(at + static_cast<std::size_t>(need));  // the key ends with its zero byte
}

char16_t UpperCaseUnit(char16_t c) noexcept {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 upper = u_toupper(c);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

}  // namespace zam

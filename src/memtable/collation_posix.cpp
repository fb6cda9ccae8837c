#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "memtable/collation.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

constexpr const char* kInvalidLocale = "Invalid locale.";

// The code units that sort by one weight of their own (compact keys). A
// unit qualifies when no neighbour can change its weights: it starts no
// contraction and takes part in no prefix context, has combining class 0
// and no canonical decomposition, and its own sort key is a primary weight
// of one to three bytes, the common secondary weight and (at tertiary
// strength) one tertiary byte. A text made of such units compares first as
// the sequence of its primary weights (a shorter sequence that is a prefix
// of another first); where those are equal the texts have as many
// characters, so their secondary levels are equal (all common), and they
// compare as the sequences of their tertiary weights. The sort key encodes
// these sequences compressed but order-preserving; the compact key writes
// them out whole, so both order the same texts the same way.
//
// Whether a unit can be part of a text of such units at all, before its
// weights are looked at.
bool MayBeCompact(UChar32 c, const icu::Normalizer2& nfd) {
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFF0 || u_getCombiningClass(c) != 0) return false;
  icu::UnicodeString decomposition;
  return !nfd.getDecomposition(c, decomposition);
}

// The code points that start a contraction or prefix context which a text
// of compact units could hold whole (a context that holds a unit that can
// never be compact cannot form in one). The same for every strength and
// thread, and slow to find (the collator lists every contraction), so one
// frozen set per locale for the process; nullptr when ICU fails.
const icu::UnicodeSet* ContextStarters(const icu::Collator& collator, const std::string& localeName,
                                       const icu::Normalizer2& nfd) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::UnicodeSet>> sets;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = sets.find(localeName); it != sets.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet contexts;
  ucol_getContractionsAndExpansions(collator.toUCollator(), contexts.toUSet(), nullptr, true, &status);
  std::unique_ptr<icu::UnicodeSet> starters;
  if (U_SUCCESS(status)) {
    starters = std::make_unique<icu::UnicodeSet>();
    for (icu::UnicodeSetIterator it(contexts); it.next();) {
      if (!it.isString()) {
        starters->add(it.getCodepoint());
        continue;
      }
      const icu::UnicodeString& text = it.getString();
      bool whole = true;
      for (int32_t k = 0; k < text.length() && whole; k += U16_LENGTH(text.char32At(k))) {
        whole = MayBeCompact(text.char32At(k), nfd);
      }
      if (whole) starters->add(text.char32At(0));
    }
    starters->freeze();
  }
  return sets.emplace(localeName, std::move(starters)).first->second.get();
}

class TCompactUnits {
 public:
  TCompactUnits(const icu::Collator& collator, const std::string& localeName, bool tertiary)
      : collator_(collator), tertiary_(tertiary) {
    UErrorCode status = U_ZERO_ERROR;
    const bool numeric = collator.getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF;
    nfd_ = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || nfd_ == nullptr || numeric) return;
    starters_ = ContextStarters(collator, localeName, *nfd_);
    usable_ = starters_ != nullptr;
  }

  static constexpr std::uint8_t kCommonWeight = 5;  // the sort key byte of the common weight

  bool Tertiary() const { return tertiary_; }

  // 0 when `c` has no weight of its own, else its primary weight (three
  // bytes, left-aligned) << 8 | its tertiary byte ^ kCommonWeight (0 at
  // secondary strength).
  std::uint32_t Weights(char16_t c) {
    const std::uint32_t* page = pages_[c >> 8].get();
    const std::uint32_t entry = page ? page[c & 0xFF] : 0;
    return entry > kNone ? entry : SlowWeights(c);
  }

 private:
  static constexpr std::uint32_t kNone = 1;

  std::uint32_t SlowWeights(char16_t c) {
    if (!usable_) return 0;
    auto& page = pages_[c >> 8];
    if (!page) page = std::make_unique<std::uint32_t[]>(256);  // zeros: not looked up yet
    std::uint32_t& entry = page[c & 0xFF];
    if (entry == 0) entry = LookUp(c);
    return entry == kNone ? 0 : entry;
  }

  std::uint32_t LookUp(char16_t c) const {
    if (!MayBeCompact(c, *nfd_) || starters_->contains(c)) return kNone;
    std::uint8_t key[16];
    const int32_t n = collator_.getSortKey(&c, 1, key, sizeof key);
    if (n <= 0 || n > static_cast<int32_t>(sizeof key)) return kNone;
    int32_t p = 0;
    while (p < n && key[p] > 1) ++p;  // the primary weight, up to the level separator
    if (p < 1 || p > 3 || p + 2 >= n || key[p] != 1 || key[p + 1] != kCommonWeight) return kNone;
    std::uint32_t entry = 0;
    for (int32_t k = 0; k < 3; ++k) entry = entry << 8 | (k < p ? key[k] : 0u);
    entry <<= 8;
    if (tertiary_) {
      if (n != p + 5 || key[p + 2] != 1 || key[p + 3] <= 1 || key[p + 4] != 0) return kNone;
      entry |= key[p + 3] ^ kCommonWeight;  // zero for the common weight
    } else if (n != p + 3 || key[p + 2] != 0) {
      return kNone;
    }
    return entry;
  }

  const icu::Collator& collator_;
  const bool tertiary_;
  bool usable_ = false;
  const icu::Normalizer2* nfd_ = nullptr;
  const icu::UnicodeSet* starters_ = nullptr;
  std::array<std::unique_ptr<std::uint32_t[]>, 256> pages_;
};

}  // namespace

struct TCollation::Impl {
  std::unique_ptr<icu::Collator> collator;
  std::string localeName;
  bool tertiary = false;
  std::unique_ptr<TCompactUnits> compact;  // made on first use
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
  impl->tertiary = !caseInsensitive;
  impl->localeName = name;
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
  int32_t need =
      impl_->collator->getSortKey(text.data(), length, reinterpret_cast<uint8_t*>(out.data() + at), kFirstTry);
  if (need > kFirstTry) {
    out.resize(at + static_cast<std::size_t>(need));
    need = impl_->collator->getSortKey(text.data(), length, reinterpret_cast<uint8_t*>(out.data() + at), need);
  }
  if (need <= 0) throw EMemTableInvalidLocale(kInvalidLocale);
  out.resize(at + static_cast<std::size_t>(need));  // the key ends with its zero byte
}

bool TCollation::AppendCompactKey(std::u16string_view text, TCompactForm& form, std::string& out) const {
  if (!impl_->compact) {
    impl_->compact = std::make_unique<TCompactUnits>(*impl_->collator, impl_->localeName, impl_->tertiary);
  }
  TCompactUnits& units = *impl_->compact;
  const bool tertiary = units.Tertiary() && form.tertiary;
  const std::size_t width = form.threeBytePrimaries ? 3 : 2;
  const std::size_t at = out.size();
  const std::size_t n = text.size();
  out.resize(at + width * n + 1 + (tertiary ? n + 1 : 0));
  auto* primary = reinterpret_cast<unsigned char*>(out.data() + at);
  unsigned char* third = primary + width * n + 1;
  // Bits of a unit's weights that the form cannot hold.
  const std::uint32_t beyond = (width == 2 ? 0xFF00u : 0u) | (units.Tertiary() && !tertiary ? 0xFFu : 0u);
  for (char16_t c : text) {
    const std::uint32_t w = units.Weights(c);
    if (w == 0 || (w & beyond) != 0) {
      out.resize(at);
      if (w == 0) return false;
      form.threeBytePrimaries |= (w & beyond & 0xFF00u) != 0;
      form.tertiary |= (w & beyond & 0xFFu) != 0;
      return AppendCompactKey(text, form, out);
    }
    primary[0] = static_cast<unsigned char>(w >> 24);
    primary[1] = static_cast<unsigned char>(w >> 16);
    if (width == 3) primary[2] = static_cast<unsigned char>(w >> 8);
    primary += width;
    if (tertiary) *third++ = static_cast<unsigned char>((w & 0xFF) ^ TCompactUnits::kCommonWeight);
  }
  *primary = 0;
  if (tertiary) *third = 0;
  return true;
}

char16_t UpperCaseUnit(char16_t c) noexcept {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 upper = u_toupper(c);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

}  // namespace zam

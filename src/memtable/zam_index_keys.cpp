#include "memtable/zam_index_keys.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>

#include "dataset/date_time.h"
#include "memtable/zam_common.h"
#include "memtable/zam_index.h"
#include "memtable/zam_string.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// The collator of the locale comparison (zam_string.cpp), made the same
// way: strength secondary when case-insensitive, tertiary otherwise, and
// no script reordering.
const icu::Collator& SortKeyCollator(int localeId, bool caseInsensitive) {
  thread_local std::map<std::pair<int, bool>, std::unique_ptr<icu::Collator>> cache;
  const auto key = std::make_pair(localeId, caseInsensitive);
  if (auto it = cache.find(key); it != cache.end()) return *it->second;
  const char* name = IcuLocaleName(localeId);
  if (!name) throw EMemTableInvalidLocale("Invalid locale.");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::createCanonical(name), status));
  if (U_FAILURE(status) || !collator) throw EMemTableInvalidLocale("Invalid locale.");
  collator->setStrength(caseInsensitive ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  const int32_t noReorder[] = {UCOL_REORDER_CODE_NONE};
  collator->setReorderCodes(noReorder, 1, status);
  if (U_FAILURE(status)) throw EMemTableInvalidLocale("Invalid locale.");
  const icu::Collator& result = *collator;
  cache.emplace(key, std::move(collator));
  return result;
}

template <typename U>
void PutBigEndian(std::string& out, U v) {
  for (int shift = static_cast<int>(sizeof(U)) * 8 - 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

void PutDouble(std::string& out, double d) {
  if (d == 0.0) d = 0.0;  // -0 equals +0
  std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
  bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
  PutBigEndian(out, bits);
}

void PutText(std::string& out, std::string_view text, std::uint8_t options, int localeId) {
  if (options & ifoIgnoreLocale) {
    if (options & ifoCaseInsensitive) {
      bool trail = false;
      for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (trail) {
          trail = false;
        } else {
          trail = IsLeadByte(c);
          if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - ('a' - 'A'));
        }
        out.push_back(static_cast<char>(c));
      }
    } else {
      out.append(text);
    }
    out.push_back('\0');
    return;
  }
  const icu::Collator& collator = SortKeyCollator(localeId, (options & ifoCaseInsensitive) != 0);
  thread_local std::u16string wide;
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    wide.assign(text.begin(), text.end());
  } else {
    wide = AnsiToWide(text);
  }
  const std::size_t at = out.size();
  out.resize(at + 64);
  int32_t need = collator.getSortKey(wide.data(), static_cast<int32_t>(wide.size()),
                                     reinterpret_cast<uint8_t*>(out.data() + at), 64);
  if (need > 64) {
    out.resize(at + static_cast<std::size_t>(need));
    need = collator.getSortKey(wide.data(), static_cast<int32_t>(wide.size()),
                               reinterpret_cast<uint8_t*>(out.data() + at), need);
  }
  if (need <= 0) throw EMemTableInvalidLocale("Invalid locale.");
  out.resize(at + static_cast<std::size_t>(need));  // the key ends with its zero byte
}

}  // namespace

bool SortKeysSupported(const TzamIndex& index) {
  for (const TzamIndexField& f : index.Fields()) {
    if (f.FieldNo <= 0 || (f.Options & (ifoIgnoreNulls | ifoPartialKey))) return false;
    switch (f.Type) {
      case ftSmallint:
      case ftWord:
      case ftBoolean:
      case ftInteger:
      case ftDate:
      case ftTime:
      case ftAutoInc:
      case ftFloat:
      case ftCurrency:
      case ftDateTime:
      case ftLargeint:
      case ftTimeStamp:
      case ftString:
      case ftFixedChar:
      case ftGuid:
        break;
      default:
        return false;
    }
  }
  return true;
}

void AppendSortKey(const TzamIndex& index, const TzamCommon& storage, const TzamRecord* rec, std::string& out) {
  for (const TzamIndexField& f : index.Fields()) {
    const std::size_t start = out.size();
    TzamValueView v;
    if (!storage.GetFieldView(rec, f.FieldNo, v)) {
      out.push_back('\0');
    } else {
      out.push_back('\1');
      if (!v.Data) {
        // A value without bytes compares equal to every other such value.
      } else {
        switch (f.Type) {
          case ftSmallint:
            PutBigEndian(out, static_cast<std::uint16_t>(LoadAt<std::uint16_t>(v.Data) ^ 0x8000u));
            break;
          case ftWord:
            PutBigEndian(out, LoadAt<std::uint16_t>(v.Data));
            break;
          case ftBoolean:
            out.push_back(LoadAt<std::uint16_t>(v.Data) != 0 ? '\1' : '\0');
            break;
          case ftInteger:
          case ftDate:
          case ftTime:
          case ftAutoInc:
            PutBigEndian(out, LoadAt<std::uint32_t>(v.Data) ^ 0x80000000u);
            break;
          case ftLargeint:
            PutBigEndian(out, LoadAt<std::uint64_t>(v.Data) ^ 0x8000000000000000ull);
            break;
          case ftFloat:
          case ftCurrency:
          case ftDateTime:
            PutDouble(out, LoadAt<double>(v.Data));
            break;
          case ftTimeStamp: {
            const auto ts = LoadAt<TSQLTimeStamp>(v.Data);
            PutBigEndian(out, static_cast<std::uint16_t>(static_cast<std::uint16_t>(ts.Year) ^ 0x8000u));
            for (std::uint16_t part : {ts.Month, ts.Day, ts.Hour, ts.Minute, ts.Second}) PutBigEndian(out, part);
            PutBigEndian(out, ts.Fractions);
            break;
          }
          default:
            PutText(out, TzamCommon::SlotText(v, f.Size), f.Options, storage.LocaleID());
            break;
        }
      }
    }
    if (f.Options & ifoDescending) {
      for (std::size_t k = start; k < out.size(); ++k) out[k] = static_cast<char>(~out[k]);
    }
  }
}

}  // namespace zam

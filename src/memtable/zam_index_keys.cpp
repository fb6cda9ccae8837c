#include "memtable/zam_index_keys.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dataset/date_time.h"
#include "memtable/collation.h"
#include "memtable/zam_common.h"
#include "memtable/zam_index.h"
#include "memtable/zam_string.h"
#include "platform/ansi.h"
#include "platform/byte_order.h"
#include "platform/code_page_cache.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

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

// False when the text changes `form`: it has no compact key, or needs a
// wider form than the keys before it.
bool PutText(std::string& out, std::string_view text, std::uint8_t options, int localeId, TzamKeyForm& form) {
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
    return true;
  }
  const TCollation& collation = TCollation::Of(localeId, (options & ifoCaseInsensitive) != 0);
  thread_local std::u16string wide;
  CachedAnsiToWide(text, wide);
  if (form.compact) {
    const TCollation::TCompactForm before = form.text;
    if (!collation.AppendCompactKey(wide, form.text, out)) {
      form.compact = false;
      return false;
    }
    return form.text == before;
  }
  collation.AppendSortKey(wide, out);
  return true;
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

bool AppendSortKey(const TzamIndex& index, const TzamCommon& storage, const TzamRecord* rec, std::string& out,
                   std::vector<TzamKeyForm>& forms) {
  std::size_t field = 0;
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
            if (!PutText(out, TzamCommon::SlotText(v, f.Size), f.Options, storage.LocaleID(), forms[field])) {
              return false;
            }
            break;
        }
      }
    }
    if (f.Options & ifoDescending) {
      for (std::size_t k = start; k < out.size(); ++k) out[k] = static_cast<char>(~out[k]);
    }
    ++field;
  }
  return true;
}

namespace {

// A part of a multikey sort: the items share their first `depth` bytes.
// Parts of up to this many items, and parts beyond the split budget (bad
// pivots), are sorted by whole comparisons instead.
constexpr std::ptrdiff_t kSmallPart = 16;

struct TKeySorter {
  const char* arena;

  bool Less(const TzamKeyItem& a, const TzamKeyItem& b) const {
    return CompareKeyBytes(arena, a, a.length, b, b.length) < 0;
  }

  void Sort(TzamKeyItem* a, std::ptrdiff_t n, std::uint32_t depth, int budget) {
    while (n > 1) {
      if (n <= kSmallPart || budget-- <= 0) {
        std::sort(a, a + n, [this](const TzamKeyItem& x, const TzamKeyItem& y) { return Less(x, y); });
        return;
      }
      const std::uint64_t pivot = Pivot(a, n);
      // Three parts: [0, lt) below the pivot, [lt, gt) equal, [gt, n) above.
      std::ptrdiff_t lt = 0, i = 0, gt = n;
      while (i < gt) {
        if (a[i].chunk < pivot) {
          std::swap(a[lt++], a[i++]);
        } else if (a[i].chunk > pivot) {
          std::swap(a[i], a[--gt]);
        } else {
          ++i;
        }
      }
      SortEqual(a + lt, gt - lt, depth, budget);
      // The smaller of the other two parts by recursion, the larger here.
      if (lt < n - gt) {
        Sort(a, lt, depth, budget);
        a += gt;
        n -= gt;
      } else {
        Sort(a + gt, n - gt, depth, budget);
        n = lt;
      }
    }
  }

  // Items whose eight bytes from `depth` are equal: those whose bytes end
  // there are a prefix of the others (their zeros past the end equal the
  // others' bytes), so they come first, shorter first; the others go on
  // with their next eight bytes.
  void SortEqual(TzamKeyItem* a, std::ptrdiff_t n, std::uint32_t depth, int budget) {
    if (n <= kSmallPart) {
      std::sort(a, a + n, [this](const TzamKeyItem& x, const TzamKeyItem& y) { return Less(x, y); });
      return;
    }
    const std::uint32_t next = depth + 8;
    TzamKeyItem* rest = std::partition(a, a + n, [next](const TzamKeyItem& item) { return item.length <= next; });
    std::sort(a, rest, [](const TzamKeyItem& x, const TzamKeyItem& y) { return x.length < y.length; });
    for (TzamKeyItem* item = rest; item != a + n; ++item) item->chunk = KeyChunk(arena, *item, next);
    Sort(rest, a + n - rest, next, budget);
  }

  static std::uint64_t Median(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return std::max(std::min(x, y), std::min(std::max(x, y), z));
  }

  // The median of three medians of three spread over the part: ordered and
  // reversed runs (an index on a column stored in order) would otherwise
  // leave the three-way partition badly split part after part.
  static std::uint64_t Pivot(const TzamKeyItem* a, std::ptrdiff_t n) {
    const std::ptrdiff_t s = n / 8;
    const auto at = [a](std::ptrdiff_t k) { return a[k].chunk; };
    return Median(Median(at(0), at(s), at(2 * s)), Median(at(3 * s), at(4 * s), at(5 * s)),
                  Median(at(6 * s), at(7 * s), at(n - 1)));
  }
};

}  // namespace

std::uint64_t KeyChunk(const char* arena, const TzamKeyItem& item, std::uint32_t depth) {
  const char* p = arena + item.offset + depth;
  if (depth + 8 <= item.length) return LoadBigEndian64(p);
  std::uint64_t chunk = 0;
  for (std::uint32_t k = 0; k < 8; ++k) {
    chunk = chunk << 8 | (depth + k < item.length ? static_cast<unsigned char>(p[k]) : 0u);
  }
  return chunk;
}

int CompareKeyBytes(const char* arena, const TzamKeyItem& a, std::uint32_t la, const TzamKeyItem& b, std::uint32_t lb) {
  const int c = std::memcmp(arena + a.offset, arena + b.offset, std::min(la, lb));
  if (c != 0) return c < 0 ? -1 : 1;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

void SortKeyItems(std::vector<TzamKeyItem>& items, const std::string& arena) {
  const auto n = static_cast<std::ptrdiff_t>(items.size());
  const int budget = 4 * static_cast<int>(std::bit_width(items.size())) + 64;
  TKeySorter{arena.data()}.Sort(items.data(), n, 0, budget);
}

}  // namespace zam

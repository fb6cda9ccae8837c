/*
 * Keeps an index's list of record references and its order. SetFieldNames parses the field list
 * into TzamIndexField entries. Rebuild loads each record whose row status the index takes and, for
 * a sorted index, orders them through byte-comparable keys or through Compare, then tests
 * uniqueness when mtcoUnique is set. Compare walks the fields through CompareField, which reads
 * stored fields through the storage and calculated fields from the calculated area. LowerBound,
 * UpperBound and FindEqualKey binary-search the references, so they assume the sorted order that a
 * finished Rebuild leaves and that option or field changes clear.
 */
#include "memtable/zam_index.h"

#include <cstring>

#include "dataset/bcd.h"
#include "dataset/date_time.h"
#include "dataset/field.h"
#include "memtable/zam_common.h"
#include "memtable/zam_index_keys.h"
#include "memtable/zam_indexes.h"
#include "memtable/zam_sort.h"
#include "memtable/zam_string.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

template <typename T>
int Cmp(T x, T y) {
  // Uses only operator<, so values where neither is less compare equal; e.g. Cmp(3, 5) gives -1
  // and Cmp(5, 5) gives 0.
  return x < y ? -1 : (y < x ? 1 : 0);
}

// Narrower than what the table stores: blobs, raw bytes, ADT and array types can't be index
// fields.
bool Indexable(TFieldType t) {
  if (!MemTableAcceptsType(t) || IsBlobType(t)) return false;
  return t != ftBytes && t != ftVarBytes && t != ftADT && t != ftArray;
}

// Only spaces and tabs are stripped, so "  Name\t" resolves as "Name".
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Maps table compare options to the per-field option byte; mtcoUnique and mtcoNonMaintained have
// no field bit and are dropped.
std::uint8_t FieldOptionsOf(TzamMemTableCompareOptions options) {
  std::uint8_t bits = 0;
  if (options & mtcoDescending) bits |= ifoDescending;
  if (options & mtcoCaseInsensitive) bits |= ifoCaseInsensitive;
  if (options & mtcoPartialKey) bits |= ifoPartialKey;
  if (options & mtcoIgnoreNullKey) bits |= ifoIgnoreNulls;
  if (options & mtcoIgnoreLocale) bits |= ifoIgnoreLocale;
  return bits;
}

}  // namespace

TzamIndex::TzamIndex(TzamIndexes& owner, AnsiString name, TzamIndexKind kind)
    : FOwner(owner), FName(std::move(name)), FKind(kind) {}

TzamCommon& TzamIndex::Storage() const { return FOwner.Storage(); }

int TzamIndex::Number() const { return FOwner.IndexOf(this); }

void TzamIndex::SetOptions(TzamMemTableCompareOptions options) {
  const std::uint8_t oldBits = FieldOptionsOf(FOptions);
  const std::uint8_t newBits = FieldOptionsOf(options);
  FOptions = options;
  // Strips the bits the old options added and adds the new ones; e.g. old descending (0x01), new
  // case-insensitive (0x02), field 0x09 becomes (0x09 & ~0x01) | 0x02 = 0x0A.
  for (TzamIndexField& f : FFields) f.Options = static_cast<std::uint8_t>((f.Options & ~oldBits) | newBits);
  FInOrder = false;
}

void TzamIndex::SetFieldNames(const AnsiString& names) {
  // Builds into a local vector, so a throw for a bad field leaves FFields and FFieldNames as they
  // were.
  std::vector<TzamIndexField> fields;
  const std::uint8_t common = FieldOptionsOf(FOptions);
  bool calculated = false;
  std::string_view rest = names;
  while (!rest.empty()) {
    const std::size_t semi = rest.find(';');
    std::string_view part = rest.substr(0, semi);
    // Without another ';' the rest becomes empty and the loop ends; empty parts such as in "A;;B"
    // are skipped below.
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    std::uint8_t options = common;
    const std::size_t colon = part.find(':');
    if (colon != std::string_view::npos) {
      // Letters after the colon add to the index-wide bits; unknown letters are ignored, so
      // "Name:dC" sets descending and case-insensitive.
      for (char c : part.substr(colon + 1)) {
        switch (c) {
          case 'C':
          case 'c':
            options |= ifoCaseInsensitive;
            break;
          case 'D':
          case 'd':
            options |= ifoDescending;
            break;
          case 'N':
          case 'n':
            options |= ifoIgnoreNulls;
            break;
          case 'P':
          case 'p':
            options |= ifoPartialKey;
            break;
          case 'L':
          case 'l':
            options |= ifoIgnoreLocale;
            break;
          default:
            break;
        }
      }
      part = part.substr(0, colon);
    }
    part = Trim(part);
    if (part.empty()) continue;
    TField* field = FOwner.Host().HostFindField(part);
    if (!field) throw EDatabaseError("Field '" + std::string(part) + "' not found");
    const TFieldKind kind = field->FieldKind();
    const bool kindOk = kind == fkData || kind == fkCalculated || kind == fkLookup || kind == fkInternalCalc;
    if (!kindOk || !Indexable(field->DataType())) {
      throw EDatabaseError("Can't index on field " + field->DisplayName());
    }
    // At most 256 fields; adding the 257th throws.
    if (fields.size() >= 256) throw EMemTableError("Too many fielddefs. Please raise ZAM_MAX_FIELDS value.");
    TzamIndexField f;
    f.Field = field;
    f.Options = options;
    f.Type = field->DataType();
    f.Size = field->Size();
    // Data and internal-calc fields are read by field number; calculated and lookup fields get
    // FieldNo 0 and are read at Offset in the calculated area, which makes the host recalculate on
    // indexing.
    if (kind == fkData || kind == fkInternalCalc) {
      f.FieldNo = field->FieldNo();
    } else {
      f.FieldNo = 0;
      f.Offset = field->Offset();
      calculated = true;
    }
    fields.push_back(f);
  }
  FFields = std::move(fields);
  FFieldNames = names;
  FInOrder = false;
  if (calculated) FOwner.Host().HostSetRecalcOnIndex(true);
}

int TzamIndex::CompareField(const TzamIndexField& f, const TzamRecord* a, const TzamRecord* b) const {
  TzamCommon& s = Storage();
  TzamValueView va, vb;
  bool hasA, hasB;
  if (f.FieldNo > 0) {
    hasA = s.GetFieldView(a, f.FieldNo, va);
    hasB = s.GetFieldView(b, f.FieldNo, vb);
  } else {
    const std::uint32_t dataSize = static_cast<std::uint32_t>(FieldDataSize(f.Type, f.Size));
    const std::uint8_t* pa = a->DataArea() + s.CalcStart() + f.Offset;
    const std::uint8_t* pb = b->DataArea() + s.CalcStart() + f.Offset;
    // A calculated slot starts with a flag byte, nonzero when the value is present, and the value
    // follows it; a negative Offset counts as null.
    hasA = f.Offset >= 0 && pa[0] != 0;
    hasB = f.Offset >= 0 && pb[0] != 0;
    va = {pa + 1, dataSize};
    vb = {pb + 1, dataSize};
  }
  // A null sorts before any value and two nulls are equal, before descending is applied by
  // Compare.
  if (!hasA || !hasB) return hasA == hasB ? 0 : (hasA ? 1 : -1);
  const bool full = va.Data && vb.Data;
  switch (f.Type) {
    case ftSmallint:
      return full ? Cmp(LoadAt<std::int16_t>(va.Data), LoadAt<std::int16_t>(vb.Data)) : 0;
    case ftWord:
      return full ? Cmp(LoadAt<std::uint16_t>(va.Data), LoadAt<std::uint16_t>(vb.Data)) : 0;
    case ftBoolean:
      // Booleans compare only as zero or nonzero, so false sorts before true.
      return full ? Cmp(LoadAt<std::uint16_t>(va.Data) != 0, LoadAt<std::uint16_t>(vb.Data) != 0) : 0;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
      return full ? Cmp(LoadAt<std::int32_t>(va.Data), LoadAt<std::int32_t>(vb.Data)) : 0;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      return full ? Cmp(LoadAt<double>(va.Data), LoadAt<double>(vb.Data)) : 0;
    case ftLargeint:
      return full ? Cmp(LoadAt<std::int64_t>(va.Data), LoadAt<std::int64_t>(vb.Data)) : 0;
    case ftBCD:
    case ftFMTBcd:
      return full ? BcdCompare(LoadAt<TBcd>(va.Data), LoadAt<TBcd>(vb.Data)) : 0;
    case ftTimeStamp: {
      if (!full) return 0;
      const auto x = LoadAt<TSQLTimeStamp>(va.Data);
      const auto y = LoadAt<TSQLTimeStamp>(vb.Data);
      if (int c = Cmp(x.Year, y.Year)) return c;
      if (int c = Cmp(x.Month, y.Month)) return c;
      if (int c = Cmp(x.Day, y.Day)) return c;
      if (int c = Cmp(x.Hour, y.Hour)) return c;
      if (int c = Cmp(x.Minute, y.Minute)) return c;
      if (int c = Cmp(x.Second, y.Second)) return c;
      return Cmp(x.Fractions, y.Fractions);
    }
    case ftWideString: {
      std::u16string sa, sb;
      // The u16string buffers hold converted text and must outlive the comparison call.
      return CompareWideText(TzamCommon::SlotWideText(va, f.Size, sa), TzamCommon::SlotWideText(vb, f.Size, sb),
                             f.Options, s.LocaleID());
    }
    // Every other indexable type, strings included, is compared as ANSI text under the field
    // options and the storage locale.
    default:
      return CompareAnsiText(TzamCommon::SlotText(va, f.Size), TzamCommon::SlotText(vb, f.Size), f.Options,
                             s.LocaleID());
  }
}

int TzamIndex::Compare(const TzamRecord* a, const TzamRecord* b, bool tieBreak) const {
  TzamCommon& s = Storage();
  for (const TzamIndexField& f : FFields) {
    // The skip applies only to stored fields and only tests `a`, the key record.
    if ((f.Options & ifoIgnoreNulls) && f.FieldNo > 0 && s.IsFieldNull(a, f.FieldNo)) continue;
    int c = CompareField(f, a, b);
    if (c != 0) return (f.Options & ifoDescending) ? -c : c;
  }
  // Tie-break: two unplaced records (IndexPos -1) order by slot, an unplaced one precedes a placed
  // one, and two placed ones stay equal.
  if (!tieBreak || a == b) return 0;
  if (a->IndexPos == -1 && b->IndexPos == -1) return Cmp(a->Slot, b->Slot);
  if (a->IndexPos == -1 && b->IndexPos >= 0) return -1;
  if (b->IndexPos == -1 && a->IndexPos >= 0) return 1;
  return 0;
}

void TzamIndex::ClearRefs(bool inOrder) {
  FRowRefs.Clear();
  FInOrder = inOrder;
}

void TzamIndex::CheckUniqueSorted() const {
  // After sorting, equal keys are adjacent, so one pass over neighbours without tie-break finds
  // any duplicate.
  const int n = FRowRefs.Count();
  PzamRecord prev = n > 0 ? FRowRefs.Get(0) : nullptr;
  for (int i = 1; i < n; ++i) {
    PzamRecord cur = FRowRefs.Get(i);
    if (Compare(prev, cur, false) == 0) throw EMemTableDupKey("Duplicate index value. Operation aborted.");
    prev = cur;
  }
}

void TzamIndex::Rebuild() {
  TzamIndexHost& host = FOwner.Host();
  // A closed host loads nothing; the index is just marked in order.
  if (!host.HostIsOpen()) {
    FInOrder = true;
    return;
  }
  TzamCommon& s = Storage();
  FRowRefs.Clear();
  FInOrder = false;
  {
    // The storage lock is held while reading the record list and taken again for the sort.
    TzamStorageLock lock(s);
    for (PzamRecord rec : s.RecordList()) {
      if (rec && Takes(rec->RowStatus)) FRowRefs.Add(rec);
    }
  }
  if (FRowRefs.Count() > 0 && FKind == ikSorted) {
    host.HostReportProgress(0, mtpcSort);
    try {
      TzamStorageLock lock(s);
      // The key path needs every field to be a stored field of a supported type; otherwise Compare
      // with tie-break sorts.
      if (SortKeysSupported(*this)) {
        SortByKeys();
      } else {
        SortList(FRowRefs, [this](PzamRecord a, PzamRecord b) { return Compare(a, b, true); });
        if (FOptions & mtcoUnique) CheckUniqueSorted();
      }
    } catch (...) {
      // Progress still reaches 100 when sorting or the duplicate test throws; FInOrder then stays
      // false.
      host.HostReportProgress(100, mtpcSort);
      throw;
    }
    host.HostReportProgress(100, mtpcSort);
  }
  FInOrder = true;
  // Only a row-order index loaded in record-list order counts as slot ordered.
  FSlotOrdered = FKind == ikRowOrder;
  // Clamps the host cursor when this is the current index; e.g. 5 references and cursor 7 give 4,
  // and none give -1.
  if (&FOwner.Current() == this && host.HostCursor() >= FRowRefs.Count()) host.HostSetCursor(FRowRefs.Count() - 1);
}

void TzamIndex::SortByKeys() {
  // Each record's key, then its slot as the tie-break (records of the
  // storage all have IndexPos -1, so equal keys are ordered by slot).
  //
  // Texts under the locale take compact keys while every text of the field
  // has one; a text that has none turns the field to sort keys, and one
  // that needs a wider compact form widens it, and the keys are built
  // again (a few times at most: forms only widen).
  TzamCommon& s = Storage();
  std::string arena;
  std::vector<TzamKeyItem> items;
  items.reserve(static_cast<std::size_t>(FRowRefs.Count()));
  // The first compact key of a locale lists the collator's contractions,
  // tens of milliseconds once for the process: below this many rows the
  // collator's sort keys cost less than that.
  constexpr int kCompactKeysFrom = 1000;
  std::vector<TzamKeyForm> forms(FFields.size(), TzamKeyForm{FRowRefs.Count() >= kCompactKeysFrom, {}});
  const auto buildKeys = [&] {
    arena.clear();
    items.clear();
    for (PzamRecord rec : FRowRefs) {
      const std::size_t offset = arena.size();
      if (!AppendSortKey(*this, s, rec, arena, forms)) return false;
      const auto keyLength = static_cast<std::uint32_t>(arena.size() - offset);
      const auto slot = static_cast<std::uint32_t>(rec->Slot);
      // The slot follows the key as four big-endian bytes, so slot 258 appends 00 00 01 02 and
      // equal keys then order by slot.
      for (int shift = 24; shift >= 0; shift -= 8) arena.push_back(static_cast<char>((slot >> shift) & 0xFF));
      // length (keyLength + 4) covers the slot suffix for sorting; keyLength alone is kept for the
      // uniqueness test.
      items.push_back(TzamKeyItem{0, offset, keyLength, keyLength + 4, rec});
    }
    return true;
  };
  // Each failed pass has already changed a form, so the loop retries until every key fits.
  while (!buildKeys()) {
  }
  // Seeds each item with its first eight bytes, the chunk the multikey sort partitions on at depth
  // 0.
  for (TzamKeyItem& item : items) item.chunk = KeyChunk(arena.data(), item, 0);
  SortKeyItems(items, arena);
  if (FOptions & mtcoUnique) {
    for (std::size_t i = 1; i < items.size(); ++i) {
      // Compares key bytes without the slot suffix, so records differing only by slot count as
      // duplicates.
      if (CompareKeyBytes(arena.data(), items[i - 1], items[i - 1].keyLength, items[i], items[i].keyLength) == 0) {
        throw EMemTableDupKey("Duplicate index value. Operation aborted.");
      }
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) FRowRefs.Put(static_cast<int>(i), items[i].rec);
}

// Puts the key record first so Compare's ignore-nulls test looks at the searched key's nulls, then
// flips the sign back.
int TzamIndex::CompareToKey(const TzamRecord* stored, const TzamRecord* key, bool tieBreak) const {
  return -Compare(key, stored, tieBreak);
}

// With keys [1, 2, 2, 3] and key 2 this returns 3; LowerBound returns 1.
int TzamIndex::UpperBound(const TzamRecord* rec, bool tieBreak) const {
  int lo = 0, hi = FRowRefs.Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareToKey(FRowRefs.Get(mid), rec, tieBreak) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int TzamIndex::LowerBound(const TzamRecord* rec) const {
  int lo = 0, hi = FRowRefs.Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareToKey(FRowRefs.Get(mid), rec, false) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int TzamIndex::Find(const TzamRecord* rec, int hint) const {
  const int n = FRowRefs.Count();
  // The hint is checked by identity first, avoiding any search.
  if (hint >= 0 && hint < n && FRowRefs.Get(hint) == rec) return hint;
  if (FKind == ikSorted && FInOrder) {
    // Scans the run of equal keys from the lower bound; outside a sorted index, or when the run
    // lacks rec, a linear IndexOf decides.
    for (int p = LowerBound(rec); p < n; ++p) {
      const PzamRecord cur = FRowRefs.Get(p);
      if (cur == rec) return p;
      if (CompareToKey(cur, rec, false) != 0) break;
    }
  }
  return FRowRefs.IndexOf(const_cast<PzamRecord>(rec));
}

const TzamRecord* TzamIndex::FindEqualKey(const TzamRecord* rec, const TzamRecord* except) const {
  const int n = FRowRefs.Count();
  // Walks the run of equal keys from the lower bound and returns the first record that isn't
  // `except`.
  for (int p = LowerBound(rec); p < n; ++p) {
    const PzamRecord cur = FRowRefs.Get(p);
    if (CompareToKey(cur, rec, false) != 0) break;
    if (cur != except) return cur;
  }
  return nullptr;
}

}  // namespace zam

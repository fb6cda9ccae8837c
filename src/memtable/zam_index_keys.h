#pragma once
// Byte-comparable keys for rebuilding a sorted index: the key of a record
// compares (as unsigned bytes) as the record compares under the index, so
// a rebuild extracts every key once and sorts the keys instead of
// comparing records field by field.
//
// Encoding per index field: a null marker (0 null, 1 value), then the
// value: integers and floats big-endian with their order made unsigned,
// texts ignoring the locale as their bytes (case-folded as the case-
// insensitive comparison folds them) ended by a zero byte, texts under the
// locale as the collator's sort key (ended by a zero byte) or, for a field
// whose every text has one, as the collator's compact key (the same order
// among those texts; see TCollation::AppendCompactKey). A descending field
// has its bytes inverted.

#include <cstdint>
#include <string>
#include <vector>

#include "memtable/collation.h"
#include "memtable/zam_record.h"

namespace zam {

class TzamIndex;
class TzamCommon;

// Whether every field of the index can be encoded (no calculated field,
// no partial key, no ignore-nulls, no decimal or wide text field).
bool SortKeysSupported(const TzamIndex& index);

// The form of one index field's keys, kept through a rebuild: a text under
// the locale takes a compact key (of the form `text`) while `compact`.
struct TzamKeyForm {
  bool compact = true;
  TCollation::TCompactForm text;
};

// Appends the key of rec to out, field k in forms[k] (one per index field).
// Returns false, with `out` partly written, when a text changed its
// field's form (no compact key, or a wider form): the keys built before
// no longer have the same form as the next ones.
bool AppendSortKey(const TzamIndex& index, const TzamCommon& storage, const TzamRecord* rec, std::string& out,
                   std::vector<TzamKeyForm>& forms);

// One record's key in a rebuild: the key and the record's slot after it
// (the tie-break of equal keys) at `offset` in the arena of all keys.
struct TzamKeyItem {
  std::uint64_t chunk;  // eight bytes of key and slot from the sort's depth, big-endian, zeros past the end
  std::size_t offset;
  std::uint32_t keyLength;
  std::uint32_t length;  // key and slot
  PzamRecord rec;
};

// The eight bytes of the item's key and slot from `depth` as one number.
std::uint64_t KeyChunk(const char* arena, const TzamKeyItem& item, std::uint32_t depth);

// Sorts the items by their bytes (unsigned, a prefix first), chunk holding
// their first eight bytes. Every key and slot differs, so the order is the
// one every correct sort gives: a multikey quick sort that compares eight
// bytes kept in the item and reads on in the arena only for items whose
// bytes so far are equal, once per item and depth.
void SortKeyItems(std::vector<TzamKeyItem>& items, const std::string& arena);

// Compares the first la bytes of a's key and slot with the first lb of b's.
int CompareKeyBytes(const char* arena, const TzamKeyItem& a, std::uint32_t la, const TzamKeyItem& b, std::uint32_t lb);

}  // namespace zam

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

}  // namespace zam

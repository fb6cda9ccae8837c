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
// locale as the collator's sort key (ended by a zero byte). A descending
// field has its bytes inverted.

#include <string>

#include "memtable/zam_record.h"

namespace zam {

class TzamIndex;
class TzamCommon;

// Whether every field of the index can be encoded (no calculated field,
// no partial key, no ignore-nulls, no decimal or wide text field).
bool SortKeysSupported(const TzamIndex& index);

// Appends the key of rec to out.
void AppendSortKey(const TzamIndex& index, const TzamCommon& storage, const TzamRecord* rec, std::string& out);

}  // namespace zam

#pragma once
// Options of TzamCustomMemTable::CopyFromDataSet and the event raised when
// field properties have been copied.
//
// TzamCopyOptions is a set kept in 16 bits; option n is bit n, so the bit
// values (coStructure 0x0001 ... coWideStringValues 0x0400) are fixed.

#include <cstdint>
#include <functional>

#include "dataset/small_set.h"

namespace zam {

class TDataSet;
class TField;

enum TzamCopyOption : std::uint8_t {
  coStructure = 0,           // replace the field definitions by the source's
  coFieldObjectsOnly = 1,    // with coStructure: only definitions the source has field objects for
  coFieldProperties = 2,     // copy display and validation properties of same-named fields
  coLookupFields = 3,        // with coStructure: clone the source's lookup fields
  coCalculatedFields = 4,    // with coStructure: clone the source's calculated fields
  coAppendRows = 5,          // keep the rows and append the copied ones
  coKeepFieldPositions = 6,  // cloned fields take the source field's position
  coKeepIndexesActive = 7,   // keep index maintenance on during the copy
  coSkipErrors = 8,          // a failing value or post does not stop the copy
  coWideStringDefs = 9,      // with coStructure: ftString/ftFixedChar become ftWideString
  coWideStringValues = 10,   // 8-bit strings move to and from wide strings as UTF-8
};

using TzamCopyOptions = TSmallSet<TzamCopyOption, std::uint16_t>;

// Raised for each field whose properties CopyFieldProperties has copied.
using TzamOnSetupFieldProperties = std::function<void(TDataSet&, TField& field)>;

// What a field map entry holds besides a source field position.
inline constexpr int kCopyMapNotCopied = -1;
inline constexpr int kCopyMapLookup = -2;

}  // namespace zam

#pragma once
// The closed vocabulary of columns: field types, field kinds, field
// attributes and index options. Ordinals and stored texts are part of the
// table file format and never change.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "dataset/small_set.h"

namespace zam {

enum TFieldType : std::uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
};

inline constexpr int kFieldTypeCount = 38;

// The stored name of each type, indexed by ordinal (not derived from the
// enumerator: ftLargeint is "LargeInt", ftOraBlob "HugeBlob", ...).
extern const std::string_view FieldTypeText[kFieldTypeCount];

// The type whose text equals `text` exactly (case matters); none if no text
// matches.
std::optional<TFieldType> FieldTypeFromText(std::string_view text) noexcept;

// The type named by a stored type text that the in-memory table accepts;
// EMemTableError "Unknown field type (<text>)" otherwise.
TFieldType MemTableFieldTypeFromText(std::string_view text);

bool IsValidFieldType(int ordinal) noexcept;  // 0..37

// The size a field definition takes when its type is set.
int DefaultFieldSize(TFieldType type) noexcept;

// Whether a definition of `type` may carry `size`. ftUnknown and ftCursor
// accept every size (no field can be made of them anyway).
bool IsValidFieldSize(TFieldType type, int size) noexcept;

// Whether the in-memory table keeps columns of this type.
bool MemTableAcceptsType(TFieldType type) noexcept;

// ftBlob..ftTypedBinary, ftOraBlob, ftOraClob.
bool IsBlobType(TFieldType type) noexcept;

// Whether a field class exists for the type (all but ftUnknown, ftCursor).
bool HasFieldClass(TFieldType type) noexcept;

// Bytes a record slot holds for a value of `type` with definition size
// `size`, not counting the null flag. 0 for blob and object types, whose
// values live outside the fixed part of a record. -1 for a negative size.
std::int64_t FieldDataSize(TFieldType type, int size) noexcept;

enum TFieldKind : std::uint8_t {
  fkData = 0,
  fkCalculated = 1,
  fkLookup = 2,
  fkInternalCalc = 3,
  fkAggregate = 4,
};

extern const std::string_view FieldKindText[5];

// The kind whose text equals `text` exactly; fkData when none does.
TFieldKind FieldKindFromText(std::string_view text) noexcept;

enum TFieldAttribute : std::uint8_t {
  faHiddenCol = 0,
  faReadonly = 1,
  faRequired = 2,
  faLink = 3,
  faUnNamed = 4,
  faFixed = 5,
};

enum TIndexOption : std::uint8_t {
  ixPrimary = 0,
  ixUnique = 1,
  ixDescending = 2,
  ixCaseInsensitive = 3,
  ixExpression = 4,
  ixNonMaintained = 5,
};

using TFieldAttributes = TSmallSet<TFieldAttribute>;
using TIndexOptions = TSmallSet<TIndexOption>;

}  // namespace zam

/*
 * Ties each field type and kind to its stored text, default and valid sizes, record storage size,
 * and whether the in-memory table keeps it. Text lookups are linear scans with exact,
 * case-sensitive comparison. Type ordinals index FieldTypeText directly, so the table's order must
 * match the enum. Field definitions call DefaultFieldSize and IsValidFieldSize when a type or size
 * is set, and HasFieldClass before creating a field.
 */
#include "dataset/field_types.h"

#include "platform/exceptions.h"

namespace zam {

// One text per ordinal 0..37 in enum order. FieldTypeFromText returns the array position as the
// type, so reordering would change what stored texts mean.
const std::string_view FieldTypeText[kFieldTypeCount] = {
    "Unknown",    "String",    "SmallInt", "Integer",    "Word",         "Boolean",     "Float",    "Currency",
    "BCD",        "Date",      "Time",     "DateTime",   "Bytes",        "VarBytes",    "AutoInc",  "Blob",
    "Memo",       "Graphic",   "FmtMemo",  "ParadoxOle", "dBaseOle",     "TypedBinary", "Cursor",   "FixedChar",
    "WideString", "LargeInt",  "ADT",      "Array",      "Reference",    "DataSet",     "HugeBlob", "HugeClob",
    "Variant",    "Interface", "Dispatch", "Guid",       "SQLTimeStamp", "FMTBcdField",
};

// Indexed by TFieldKind ordinal 0..4.
const std::string_view FieldKindText[5] = {"Data", "Calculated", "Lookup", "InternalCalc", "Aggregate"};

std::optional<TFieldType> FieldTypeFromText(std::string_view text) noexcept {
  for (int i = 0; i < kFieldTypeCount; ++i) {
    if (FieldTypeText[i] == text) return static_cast<TFieldType>(i);
  }
  return std::nullopt;
}

TFieldType MemTableFieldTypeFromText(std::string_view text) {
  const auto type = FieldTypeFromText(text);
  // A known text naming a rejected type, e.g. "Variant", fails with the same error as an unknown
  // text.
  if (!type || !MemTableAcceptsType(*type)) {
    throw EMemTableError("Unknown field type (" + std::string(text) + ")");
  }
  return *type;
}

bool IsValidFieldType(int ordinal) noexcept { return ordinal >= 0 && ordinal < kFieldTypeCount; }

int DefaultFieldSize(TFieldType type) noexcept {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return 20;
    case ftBCD:
      return 4;
    case ftBytes:
    case ftVarBytes:
      return 16;
    case ftArray:
      return 10;
    default:
      return 0;
  }
}

bool IsBlobType(TFieldType type) noexcept {
  // ftBlob..ftTypedBinary covers ordinals 15..21, which includes ftMemo and ftGraphic.
  return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob;
}

bool IsValidFieldSize(TFieldType type, int size) noexcept {
  // Size 0 passes for every type except ftBytes, ftVarBytes and ftGuid.
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return size >= 0;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftLargeint:
    case ftTimeStamp:
      return size == 0;
    case ftBCD:
      return size >= 0 && size <= 32;
    case ftFMTBcd:
      return size >= 0 && size <= 64;
    case ftBytes:
    case ftVarBytes:
      // Only zero is rejected, so the default size of 16 passes.
      return size != 0;
    case ftGuid:
      // Only 38 passes, so a GUID definition needs an explicit size: its default 0 is accepted by
      // SetSize but fails at CreateField.
      return size == 38;
    default:  // blobs, objects, variant, interfaces, unknown, cursor
      return true;
  }
}

bool MemTableAcceptsType(TFieldType type) noexcept {
  switch (type) {
    case ftUnknown:
    case ftCursor:
    case ftReference:
    case ftDataSet:
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
      return false;
    default:
      // IsValidFieldType rejects out-of-range values that reach here cast to TFieldType.
      return IsValidFieldType(type);
  }
}

bool HasFieldClass(TFieldType type) noexcept { return IsValidFieldType(type) && type != ftUnknown && type != ftCursor; }

std::int64_t FieldDataSize(TFieldType type, int size) noexcept {
  // A negative size returns -1 before any type case, even for fixed-width types.
  if (size < 0) return -1;
  const std::int64_t n = size;
  switch (type) {
    case ftString:
    case ftFixedChar:
      // One byte beyond the declared size; e.g. size 20 gives 21.
      return n + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBCD:
    case ftFMTBcd:
      return 34;
    case ftBytes:
      return n;
    case ftVarBytes:
      // Two bytes beyond the declared size; e.g. size 16 gives 18.
      return n + 2;
    case ftWideString:
      // Two bytes per character plus four; e.g. size 10 gives 24.
      return 2 * n + 4;
    case ftGuid:
      return 39;
    case ftTimeStamp:
      return 16;
    default:
      return 0;
  }
}

TFieldKind FieldKindFromText(std::string_view text) noexcept {
  for (int i = 0; i < 5; ++i) {
    if (FieldKindText[i] == text) return static_cast<TFieldKind>(i);
  }
  // Unmatched text falls back to fkData rather than failing.
  return fkData;
}

}  // namespace zam

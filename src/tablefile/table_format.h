#pragma once
// The table file format's constants in one place: the layout versions and
// the values of one field definition and one index definition, in file
// order. The file's overall shape is described in binary_stream_format.h,
// a record's columns in column_codec.h.

#include <cstdint>

namespace zam {

// Layout versions, each the first that has the change named. Files of any
// of them are read; kTableFileLayoutVersion is the one written.
inline constexpr int kLayoutNoVersion = 100;          // no version value after the signature
inline constexpr int kLayoutIndexDefs = 200;          // index definition section
inline constexpr int kLayoutRecordLists = 230;        // records as lists of versions with a row status
inline constexpr int kLayoutNullFlags = 249;          // a null flag before each column value
inline constexpr int kLayoutFieldKind = 250;          // field kind in the field definition
inline constexpr int kLayoutDefaultExpression = 251;  // default expression in the field definition
inline constexpr int kTableFileLayoutVersion = kLayoutDefaultExpression;

// The kind of one definition value in the value stream.
enum class TDefinitionValue : std::uint8_t { String, Integer, Boolean };

struct TDefinitionEntry {
  const char* Name;
  TDefinitionValue Kind;
  int Since;  // the first layout version that has it
};

// A field definition, in file order.
inline constexpr TDefinitionEntry kFieldDefinitionValues[] = {
    {"FieldName", TDefinitionValue::String, 0},
    {"DataType", TDefinitionValue::String, 0},  // the type's name, "ftString" and so on
    {"Size", TDefinitionValue::Integer, 0},
    {"DisplayName", TDefinitionValue::String, 0},
    {"EditMask", TDefinitionValue::String, 0},
    {"DisplayWidth", TDefinitionValue::Integer, 0},
    {"Required", TDefinitionValue::Boolean, 0},
    {"ReadOnly", TDefinitionValue::Boolean, 0},
    {"FieldKind", TDefinitionValue::String, kLayoutFieldKind},  // the kind's name, "Data" and so on
    {"DefaultExpression", TDefinitionValue::String, kLayoutDefaultExpression},
};

// An index definition, in file order.
inline constexpr TDefinitionEntry kIndexDefinitionValues[] = {
    {"Name", TDefinitionValue::String, 0},
    {"Fields", TDefinitionValue::String, 0},
    {"DisplayName", TDefinitionValue::String, 0},
    {"Descending", TDefinitionValue::Boolean, 0},
    {"CaseInsensitive", TDefinitionValue::Boolean, 0},
    {"NonMaintained", TDefinitionValue::Boolean, 0},
    {"Unique", TDefinitionValue::Boolean, 0},
};

}  // namespace zam

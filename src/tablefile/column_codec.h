#pragma once
// The encoding of one column value of a table file record: a null flag
// (from layout 249 on) and, when the value is not null, the value in the
// form its field type prescribes.
//
//   SmallInt, Integer, Word, AutoInc   integer
//   Boolean                            boolean
//   Float, LargeInt                    extended float of the 64-bit float
//   Currency, BCD                      extended float of count / 10000
//   Date, Time, DateTime               extended float of the date-time
//                                      number; 0.0 reads back as null
//   WideString                         the wide text as UTF-8 (each code
//                                      unit by itself) handed to PutString
//   every other type                   the text value
//
// Wide texts whose UTF-8 bytes would not survive PutString's detour
// through the ANSI code page are written as tagWString instead and read
// back from it unconverted (see WriteWideText).

#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/field.h"
#include "dataset/field_types.h"
#include "platform/ansi.h"
#include "tablefile/reader.h"
#include "tablefile/table_format.h"
#include "tablefile/utf8_code_units.h"
#include "tablefile/writer.h"

namespace zam {

// Writes the wide text of a WideString column.
void WriteWideText(TWriter& writer, std::u16string_view wide);
// Reads the wide text of a WideString column.
WideString ReadWideText(TReader& reader);
// The same into `out`, with `scratch` for the text's bytes (both reused).
void ReadWideText(TReader& reader, std::string& scratch, WideString& out);

// The null flag and the value of `field` in the current record.
void WriteColumn(TWriter& writer, TField& field);

// Reads one column into `field`. `autoIncLast` is raised to an AutoInc
// value above it.
void ReadColumn(TReader& reader, TField& field, int layoutVersion, std::int32_t& autoIncLast);

// Reads one column of the given type ordinal and drops it.
void SkipColumn(TReader& reader, std::uint8_t typeOrdinal, int layoutVersion);

}  // namespace zam

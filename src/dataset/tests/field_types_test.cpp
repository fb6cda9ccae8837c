/*
 * Checks the tables that describe field types. It covers the text for each ordinal and the lookup
 * back from text, the case-sensitive matching, which types the in-memory table accepts and the
 * error it raises for the rest, and field kind parsing. It also checks default and permitted
 * sizes, blob classification, native data sizes, and conversion of index options to file flags and
 * back.
 */
#include "dataset/field_types.h"

#include <gtest/gtest.h>

#include "dataset/index_defs.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

TEST(FieldTypes, TextsByOrdinal) {
  // The texts follow ordinal order and need not match the enumerator names: ftOraBlob at 30 reads
  // "HugeBlob" and ftFMTBcd at 37 reads "FMTBcdField".
  const char* expected[kFieldTypeCount] = {
      "Unknown",    "String",    "SmallInt", "Integer",    "Word",         "Boolean",     "Float",    "Currency",
      "BCD",        "Date",      "Time",     "DateTime",   "Bytes",        "VarBytes",    "AutoInc",  "Blob",
      "Memo",       "Graphic",   "FmtMemo",  "ParadoxOle", "dBaseOle",     "TypedBinary", "Cursor",   "FixedChar",
      "WideString", "LargeInt",  "ADT",      "Array",      "Reference",    "DataSet",     "HugeBlob", "HugeClob",
      "Variant",    "Interface", "Dispatch", "Guid",       "SQLTimeStamp", "FMTBcdField"};
  for (int i = 0; i < kFieldTypeCount; ++i) {
    EXPECT_EQ(FieldTypeText[i], expected[i]) << i;
    // Every text names its own ordinal back.
    EXPECT_EQ(FieldTypeFromText(expected[i]), static_cast<TFieldType>(i));
  }
  EXPECT_EQ(ftLargeint, 25);
  EXPECT_EQ(ftOraBlob, 30);
  EXPECT_EQ(ftFMTBcd, 37);
}

// Only an exact text matches, so a different case, a trailing space, an empty text or an
// enumerator name all find nothing.
TEST(FieldTypes, FromTextIsCaseSensitive) {
  EXPECT_FALSE(FieldTypeFromText("largeint").has_value());
  EXPECT_FALSE(FieldTypeFromText("LargeInt ").has_value());
  EXPECT_FALSE(FieldTypeFromText("").has_value());
  EXPECT_FALSE(FieldTypeFromText("OraBlob").has_value());  // the enumerator is not the text
  EXPECT_EQ(FieldTypeFromText("Unknown"), ftUnknown);
}

// A text that names no type ("largeint") and a type the table refuses ("Variant") raise the same
// message, quoting the text.
TEST(FieldTypes, MemTableRejectsUnknownAndUnsupportedTexts) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {{"Unknown", false}, {"Variant", false},   {"Cursor", false},     {"Reference", false},
               {"DataSet", false}, {"Interface", false}, {"Dispatch", false},   {"largeint", false},
               {"LargeInt", true}, {"HugeClob", true},   {"FMTBcdField", true}, {"Guid", true}};
  for (const auto& c : cases) {
    if (c.accepted) {
      EXPECT_NO_THROW(MemTableFieldTypeFromText(c.text)) << c.text;
      continue;
    }
    try {
      MemTableFieldTypeFromText(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EMemTableError& e) {
      EXPECT_EQ(e.Message(), std::string("Unknown field type (") + c.text + ")");
    }
  }
}

// Texts that match no kind, such as lowercase "lookup" or an empty text, fall back to fkData.
// "data" gives fkData by that same fallback.
TEST(FieldTypes, KindFromText) {
  EXPECT_EQ(FieldKindFromText("Data"), fkData);
  EXPECT_EQ(FieldKindFromText("data"), fkData);
  EXPECT_EQ(FieldKindFromText("Lookup"), fkLookup);
  EXPECT_EQ(FieldKindFromText("lookup"), fkData);
  EXPECT_EQ(FieldKindFromText("InternalCalc"), fkInternalCalc);
  EXPECT_EQ(FieldKindFromText("Aggregate"), fkAggregate);
  EXPECT_EQ(FieldKindFromText(""), fkData);
  EXPECT_EQ(FieldKindText[fkCalculated], "Calculated");
}

// Only string, fixed char, BCD, the two byte types and array have a non-zero default. Every other
// type defaults to 0.
TEST(FieldTypes, DefaultSizes) {
  for (int i = 0; i < kFieldTypeCount; ++i) {
    const auto t = static_cast<TFieldType>(i);
    int expected = 0;
    if (t == ftString || t == ftFixedChar) expected = 20;
    if (t == ftBCD) expected = 4;
    if (t == ftBytes || t == ftVarBytes) expected = 16;
    if (t == ftArray) expected = 10;
    EXPECT_EQ(DefaultFieldSize(t), expected) << FieldTypeText[i];
  }
}

// Strings take any non-negative size, and fixed-width scalar types take only 0. BCD allows 0 to 32
// and FMTBcd up to 64. Bytes need at least 1, while VarBytes is not checked. GUID must be exactly
// 38, and blob, memo, array and unknown types accept any size.
TEST(FieldTypes, AllowedSizes) {
  struct Case {
    TFieldType type;
    int size;
    bool ok;
  } cases[] = {
      {ftString, 0, true},     {ftString, 255, true},     {ftString, -1, false},  {ftFixedChar, 1, true},
      {ftWideString, 0, true}, {ftWideString, -3, false}, {ftInteger, 0, true},   {ftInteger, 4, false},
      {ftSmallint, 2, false},  {ftBoolean, 1, false},     {ftDateTime, 8, false}, {ftTimeStamp, 16, false},
      {ftBCD, 0, true},        {ftBCD, 32, true},         {ftBCD, 33, false},     {ftBCD, -1, false},
      {ftFMTBcd, 64, true},    {ftFMTBcd, 65, false},     {ftBytes, 0, false},    {ftBytes, 1, true},
      {ftVarBytes, -5, true},  {ftGuid, 38, true},        {ftGuid, 0, false},     {ftGuid, 37, false},
      {ftBlob, 123456, true},  {ftMemo, -1, true},        {ftArray, 3, true},     {ftUnknown, 99, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidFieldSize(c.type, c.size), c.ok) << FieldTypeText[c.type] << " " << c.size;
  }
}

TEST(FieldTypes, MemTableTypesAndBlobs) {
  for (int i = 0; i < kFieldTypeCount; ++i) {
    const auto t = static_cast<TFieldType>(i);
    const bool refused = t == ftUnknown || t == ftCursor || t == ftReference || t == ftDataSet || t == ftVariant ||
                         t == ftInterface || t == ftIDispatch;
    EXPECT_EQ(MemTableAcceptsType(t), !refused) << FieldTypeText[i];
    // Ordinals 15 to 21 run from Blob to TypedBinary, and 30 and 31 are HugeBlob and HugeClob.
    const bool blob = (i >= 15 && i <= 21) || i == 30 || i == 31;
    EXPECT_EQ(IsBlobType(t), blob) << FieldTypeText[i];
  }
}

TEST(FieldTypes, DataSizes) {
  // A string takes its size plus one, and VarBytes its size plus two. Timestamps are a fixed 16
  // whatever the size, and memos take 0.
  EXPECT_EQ(FieldDataSize(ftString, 10), 11);
  EXPECT_EQ(FieldDataSize(ftWideString, 10), 24);
  EXPECT_EQ(FieldDataSize(ftVarBytes, 10), 12);
  EXPECT_EQ(FieldDataSize(ftBCD, 4), 34);
  EXPECT_EQ(FieldDataSize(ftGuid, 38), 39);
  EXPECT_EQ(FieldDataSize(ftTimeStamp, 0), 16);
  EXPECT_EQ(FieldDataSize(ftMemo, 0), 0);
  // The result is 64-bit, so the largest int size plus one gives 2147483648 without overflow.
  EXPECT_EQ(FieldDataSize(ftString, 2147483647), 2147483648LL);
}

// ixPrimary, ixUnique and ixDescending sit in bits 0 to 2. The four flags do not carry ixPrimary,
// so the round trip returns only unique and descending. From all six bits the round trip keeps
// four options.
TEST(IndexOptions, BitsAndFileFlagsRoundTrip) {
  const TIndexOptions options{ixPrimary, ixUnique, ixDescending};
  EXPECT_EQ(options.Bits(), 0b0111);
  const TIndexOptionFlags flags = IndexOptionFlags(options);
  EXPECT_EQ(flags, (TIndexOptionFlags{true, false, false, true}));
  EXPECT_EQ(IndexOptionsFromFlags(flags), (TIndexOptions{ixUnique, ixDescending}));

  const TIndexOptions all = TIndexOptions::FromBits(0x3F);
  EXPECT_EQ(IndexOptionsFromFlags(IndexOptionFlags(all)),
            (TIndexOptions{ixUnique, ixDescending, ixCaseInsensitive, ixNonMaintained}));
  EXPECT_EQ(IndexOptionsFromFlags(IndexOptionFlags(TIndexOptions{})), TIndexOptions{});
}

}  // namespace
}  // namespace zam

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "dataset/bcd_fields.h"
#include "dataset/numeric_fields.h"
#include "memtable/mem_table.h"
#include "platform/ansi.h"
#include "table_helpers.h"
#include "tablefile/column_codec.h"

namespace zam {
namespace {

using test::Hex;
using test::ToHex;

// A one-field table X of the given type holding one row set by `set`.
std::string SavedValue(TFieldType type, int size, const std::function<void(TField&)>& set) {
  TzamMemTable t;
  t.FieldDefs().Add("X", type, size, false);
  t.Open();
  t.Append();
  set(t.Fields(0));
  t.Post();
  TzamBinaryStreamFormat f;
  f.sfDef = {};
  f.sfDataTypeHeader = {};
  const std::string bytes = test::SaveBytes(t, f);
  // Signature, version, two empty lists, records start, record start,
  // status 0: 15 bytes; record end and records end: 2 bytes.
  return bytes.substr(15, bytes.size() - 17);
}

// Loads the value bytes (null flag included) into field X of a table of
// the given type and hands the field to `check`.
void LoadedValue(TFieldType type, int size, const std::string& valueBytes, const std::function<void(TField&)>& check) {
  TzamMemTable t;
  t.FieldDefs().Add("X", type, size, false);
  t.Open();
  TzamBinaryStreamFormat f;
  f.sfDef = {};
  f.sfDataTypeHeader = {};
  test::LoadBytes(t, Hex("54 50 46 30 03 FB 00 01 00 01 00 01 01 02 00") + valueBytes + Hex("00 00"), f);
  t.First();
  ASSERT_FALSE(t.Eof());
  check(t.Fields(0));
}

struct ValueCase {
  const char* name;
  TFieldType type;
  int size;
  std::function<void(TField&)> set;
  const char* hex;  // null flag and value
  std::function<void(TField&)> check;
};

TEST(ColumnValues, EncodingByFieldType) {
  const ValueCase cases[] = {
      {"smallint", ftSmallint, 0, [](TField& f) { f.SetAsInteger(-5); }, "08 02 FB",
       [](TField& f) { EXPECT_EQ(f.AsInteger(), -5); }},
      {"word", ftWord, 0, [](TField& f) { f.SetAsInteger(65535); }, "08 04 FF FF 00 00",
       [](TField& f) { EXPECT_EQ(f.AsInteger(), 65535); }},
      {"integer", ftInteger, 0, [](TField& f) { f.SetAsInteger(-32769); }, "08 04 FF 7F FF FF",
       [](TField& f) { EXPECT_EQ(f.AsInteger(), -32769); }},
      {"boolean", ftBoolean, 0, [](TField& f) { f.SetAsBoolean(true); }, "08 09",
       [](TField& f) { EXPECT_TRUE(f.AsBoolean()); }},
      {"float", ftFloat, 0, [](TField& f) { f.SetAsFloat(12.5); }, "08 05 00 00 00 00 00 00 00 C8 02 40",
       [](TField& f) { EXPECT_EQ(f.AsFloat(), 12.5); }},
      {"currency", ftCurrency, 0, [](TField& f) { f.SetAsCurrency(123400); }, "08 05 A4 70 3D 0A D7 A3 70 C5 02 40",
       [](TField& f) {
         EXPECT_EQ(f.AsCurrency(), 123400);
         EXPECT_EQ(f.AsFloat(), 12.34);
       }},
      {"bcd", ftBCD, 4, [](TField& f) { f.SetAsCurrency(123400); }, "08 05 A4 70 3D 0A D7 A3 70 C5 02 40",
       [](TField& f) { EXPECT_EQ(f.AsCurrency(), 123400); }},
      {"datetime", ftDateTime, 0, [](TField& f) { f.SetAsDateTime(44564); }, "08 05 00 00 00 00 00 00 14 AE 0E 40",
       [](TField& f) { EXPECT_EQ(f.AsDateTime(), 44564.0); }},
      {"date", ftDate, 0, [](TField& f) { f.SetAsDateTime(44564); }, "08 05 00 00 00 00 00 00 14 AE 0E 40",
       [](TField& f) { EXPECT_EQ(f.AsDateTime(), 44564.0); }},
      {"time", ftTime, 0, [](TField& f) { f.SetAsDateTime(0.75); }, "08 05 00 00 00 00 00 00 00 C0 FE 3F",
       [](TField& f) { EXPECT_EQ(f.AsDateTime(), 0.75); }},
      {"largeint", ftLargeint, 0, [](TField& f) { f.SetAsFloat(1099511627779.0); },
       "08 05 00 00 80 01 00 00 00 80 27 40",
       [](TField& f) { EXPECT_EQ(static_cast<TLargeintField&>(f).AsLargeInt(), 1099511627779LL); }},
      {"string", ftString, 10, [](TField& f) { f.SetAsString("AB"); }, "08 06 02 41 42",
       [](TField& f) { EXPECT_EQ(f.AsString(), "AB"); }},
      {"chinese string", ftString, 10, [](TField& f) { f.SetAsString("\xAF\xC5\xB6\x5A"); },
       "08 14 06 00 00 00 E7 B4 9A E8 B7 9D", [](TField& f) { EXPECT_EQ(f.AsString(), "\xAF\xC5\xB6\x5A"); }},
      {"memo", ftMemo, 0, [](TField& f) { f.SetAsString("line"); }, "08 06 04 6C 69 6E 65",
       [](TField& f) { EXPECT_EQ(f.AsString(), "line"); }},
      {"bytes", ftBytes, 2, [](TField& f) { f.SetAsString("\x01\x02"); }, "08 06 02 01 02",
       [](TField& f) { EXPECT_EQ(f.AsString(), "\x01\x02"); }},
      {"seven-bit wide", ftWideString, 10, [](TField& f) { f.SetAsWideString(u"AB"); }, "08 06 02 41 42",
       [](TField& f) { EXPECT_EQ(f.AsWideString(), u"AB"); }},
      {"null", ftInteger, 0, [](TField& f) { f.Clear(); }, "09", [](TField& f) { EXPECT_TRUE(f.IsNull()); }},
      {"null memo", ftMemo, 0, [](TField&) {}, "09", [](TField& f) { EXPECT_TRUE(f.IsNull()); }},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHex(SavedValue(c.type, c.size, c.set)), c.hex);
    LoadedValue(c.type, c.size, Hex(c.hex), c.check);
  }
}

TEST(ColumnValues, DateTimeZeroReadsAsNull) {
  EXPECT_EQ(ToHex(SavedValue(ftDateTime, 0, [](TField& f) { f.SetAsDateTime(0.0); })),
            "08 05 00 00 00 00 00 00 00 00 00 00");
  LoadedValue(ftDateTime, 0, Hex("08 05 00 00 00 00 00 00 00 00 00 00"), [](TField& f) { EXPECT_TRUE(f.IsNull()); });
  LoadedValue(ftDate, 0, Hex("08 02 00"), [](TField& f) { EXPECT_TRUE(f.IsNull()); });
}

TEST(ColumnValues, FloatsAndCurrencyRoundTrip) {
  for (double v : {0.1, -1e-300, 1e300, 3.141592653589793, 5e-324, -0.0}) {
    const std::string bytes = SavedValue(ftFloat, 0, [v](TField& f) { f.SetAsFloat(v); });
    LoadedValue(ftFloat, 0, bytes, [v](TField& f) {
      const double got = f.AsFloat();
      EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
    });
  }
  for (std::int64_t count : {1LL, -1LL, 99999999LL, 922337203685477LL, -922337203685477LL}) {
    const std::string bytes = SavedValue(ftCurrency, 0, [count](TField& f) { f.SetAsCurrency(count); });
    LoadedValue(ftCurrency, 0, bytes, [count](TField& f) { EXPECT_EQ(f.AsCurrency(), count); });
  }
  // An integer value is taken as a float too.
  LoadedValue(ftCurrency, 0, Hex("08 02 05"), [](TField& f) { EXPECT_EQ(f.AsCurrency(), 50000); });
  // Beyond 2^53 a large integer comes back as the nearest double.
  const std::int64_t big = (1LL << 53) + 1;
  const std::string bytes =
      SavedValue(ftLargeint, 0, [big](TField& f) { static_cast<TLargeintField&>(f).SetAsLargeInt(big); });
  LoadedValue(ftLargeint, 0, bytes,
              [](TField& f) { EXPECT_EQ(static_cast<TLargeintField&>(f).AsLargeInt(), 1LL << 53); });
}

// Wide texts. The established form hands the UTF-8 of the wide text to
// PutString as ANSI text; for Chinese text those bytes are not valid code
// page 950 and the text would come back empty. Such texts are stored as
// tagWString.
TEST(ColumnValues, ChineseWideTextSurvives) {
  const std::u16string text = u"級距表";
  // The established form loses it: the UTF-8 bytes do not survive code
  // page 950.
  const std::string utf8 = CodeUnitsToUtf8Bytes(text);
  EXPECT_EQ(ToHex(utf8), "E7 B4 9A E8 B7 9D E8 A1 A8");
  EXPECT_NE(WideToAnsi(AnsiToWide(utf8)), utf8);

  const std::string bytes = SavedValue(ftWideString, 20, [&](TField& f) { f.SetAsWideString(text); });
  EXPECT_EQ(ToHex(bytes), "08 12 03 00 00 00 1A 7D DD 8D 68 88");
  LoadedValue(ftWideString, 20, bytes, [&](TField& f) { EXPECT_EQ(f.AsWideString(), text); });
  // Skipped like any string when the column is not loaded.
  TzamMemTable t;
  t.FieldDefs().Add("X", ftWideString, 20);
  t.FieldDefs().Add("Y", ftInteger);
  t.Open();
  t.Append();
  t.Fields(0).SetAsWideString(text);
  t.Fields(1).SetAsInteger(3);
  t.Post();
  const std::string file = test::SaveBytes(t);
  t.ClearRows();
  t.Fields(0).SetVisible(false);
  TzamBinaryStreamFormat f;
  f.sfDef = {};
  f.sfNonVisible = {};
  test::LoadBytes(t, file, f);
  t.First();
  EXPECT_TRUE(t.Fields(0).IsNull());
  EXPECT_EQ(t.Fields(1).AsInteger(), 3);
}

TEST(ColumnValues, WideTextThatSurvivesTheCodePageKeepsTheEstablishedForm) {
  // U+00E9: UTF-8 C3 A9, which code page 950 reads as one character and
  // writes back unchanged, so PutString stores that character's UTF-8.
  const std::u16string text = u"\u00E9x";
  const std::string bytes = SavedValue(ftWideString, 20, [&](TField& f) { f.SetAsWideString(text); });
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), tagUTF8String);
  EXPECT_EQ(bytes.substr(6), CodeUnitsToUtf8Bytes(AnsiToWide("\xC3\xA9x")));
  LoadedValue(ftWideString, 20, bytes, [&](TField& f) { EXPECT_EQ(f.AsWideString(), text); });
}

// Writing the UTF-8 of the wide text directly under tagUTF8String would not
// do: the established reader turns it into code page 950 text first, whose
// bytes are no UTF-8, and the value comes back empty.
TEST(ColumnValues, DirectUtf8UnderTag14IsNotReadBackByTheEstablishedRule) {
  LoadedValue(ftWideString, 20, Hex("08 14 09 00 00 00 E7 B4 9A E8 B7 9D E8 A1 A8"),
              [](TField& f) { EXPECT_EQ(f.AsWideString(), u""); });
  EXPECT_EQ(ToHex(WideToAnsi(u"級距表")), "AF C5 B6 5A AA ED");
  EXPECT_EQ(Utf8BytesToCodeUnits(WideToAnsi(u"級距表")), u"");
}

TEST(ColumnValues, LenientUtf8Decoding) {
  EXPECT_EQ(Utf8BytesToCodeUnits("\xE8\x41"), u"");
  EXPECT_EQ(Utf8BytesToCodeUnits("A\xC3"), u"");
  EXPECT_EQ(Utf8BytesToCodeUnits("\xC3\xA9"), u"\u00E9");
  // A surrogate pair is two three-byte sequences.
  const std::u16string pair = u"\U0001F600";
  EXPECT_EQ(CodeUnitsToUtf8Bytes(pair).size(), 6u);
  EXPECT_EQ(Utf8BytesToCodeUnits(CodeUnitsToUtf8Bytes(pair)), pair);
}

}  // namespace
}  // namespace zam

// The direct column moves of the table file reader against the fields'
// own value forms: the same bytes loaded both ways give the same rows,
// values and saved bytes, or the same failure.

#include "tablefile/tests/load_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace zam {
namespace {

// Every type the reader moves directly, beside two it never does.
void DefineAllForms(TzamMemTable& t) {
  t.FieldDefs().Add("I32", ftInteger);
  t.FieldDefs().Add("AUTO", ftAutoInc);
  t.FieldDefs().Add("I16", ftSmallint);
  t.FieldDefs().Add("U16", ftWord);
  t.FieldDefs().Add("FLAG", ftBoolean);
  t.FieldDefs().Add("RATE", ftFloat);
  t.FieldDefs().Add("AMOUNT", ftCurrency);
  t.FieldDefs().Add("AT", ftDateTime);
  t.FieldDefs().Add("CODE", ftString, 6);
  t.FieldDefs().Add("FIXED", ftFixedChar, 4);
  t.FieldDefs().Add("BIG", ftLargeint);
  t.FieldDefs().Add("DAY", ftDate);
  t.FieldDefs().Add("TITLE", ftString, 40);
}

// The table as the format saves it.
std::string SavedBytes(TzamMemTable& t) {
  TMemoryStream m;
  TzamBinaryStreamFormat format;
  t.SaveToStreamFormat(m, &format);
  return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

struct RowValues {
  std::int32_t i32;
  std::int32_t i16;
  std::int32_t u16;
  bool flag;
  double rate;
  std::int64_t amount;
  double at;
  const char* code;
  const char* fixed;
  const char* title;  // code page 950: runs of double-byte characters, cut at the field's size
};

std::string SavedAllForms() {
  const RowValues rows[] = {
      {0, 0, 0, false, 0.0, 0, 1.0, "", "", ""},
      {INT32_MAX, 32767, 65535, true, -0.0, 9223372036854775LL, 44564.5, "ABCDEFGH", "xyzw",
       "\xAF\xC5\xB8\xEA\xAA\xED\xAF\xC5\xB8\xEA\xAA\xED\xAF\xC5\xB8\xEA\xAA\xED\xAF\xC5\xB8\xEA\xAA\xED"},
      {INT32_MIN, -32768, 1, true, DBL_MAX, -9223372036854775LL, -693593.0, "\xAF\xC5\xB8\xEA\xAA\xED", "\xAF\xC5",
       "x\xAF\xC5\xB8\xEA\xAA\xED\xAF\xC5\xB8\xEA\xAA\xEDy\xAF\xC5\xB8\xEA\xAA\xED\xAF\xC5\xB8\xEA\xAA\xED\xAF\xC5\xB8"
       "\xEA"
       "\xAA\xED\xAF\xC5\xB8\xEA\xAA\xED"},
      {-1, -1, 40000, false, std::numeric_limits<double>::denorm_min(), -1, 2958465.99998843, "a b", "1234",
       "\xAF\xC5 \xB8\xEA 7-bit text between \xAA\xED"},
      {7, 12, 3, true, 1e-300, 123456789, 0.5, "\xAF\xC5x", "x\xAF\xC5", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"},
  };
  TzamMemTable t;
  DefineAllForms(t);
  t.Open();
  for (const RowValues& r : rows) {
    t.Append();
    t.FieldByName("I32").SetAsInteger(r.i32);
    t.FieldByName("I16").SetAsInteger(r.i16);
    t.FieldByName("U16").SetAsInteger(r.u16);
    t.FieldByName("FLAG").SetAsBoolean(r.flag);
    t.FieldByName("RATE").SetAsFloat(r.rate);
    t.FieldByName("AMOUNT").SetAsCurrency(r.amount);
    t.FieldByName("AT").SetAsDateTime(r.at);
    t.FieldByName("CODE").SetAsString(r.code);
    t.FieldByName("FIXED").SetAsString(r.fixed);
    t.FieldByName("BIG").SetAsInteger(r.i32);
    t.FieldByName("DAY").SetAsDateTime(std::floor(r.at));
    t.FieldByName("TITLE").SetAsString(r.title);
    t.Post();
  }
  // A row of nulls (the auto-increment field still takes its number).
  t.Append();
  t.Post();
  return SavedBytes(t);
}

TEST(LoadPaths, GenericModeTakesTheFieldForms) {
  // The handler runs once per column value read through the field.
  const std::string bytes = SavedAllForms();
  TMemoryStream input;
  input.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  input.SetPosition(0);
  TzamBinaryStreamFormat format;
  TzamMemTable table;
  int changes = 0;
  table.AfterOpen = [&changes](TDataSet& d) {
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).OnChange = [&changes](TField&) { ++changes; };
  };
  table.LoadFromMemoryStream(input, &format);
  EXPECT_EQ(table.RowsLoaded(), 6);
  EXPECT_GE(changes, 5 * 12);
}

TEST(LoadPaths, SameValuesEitherWay) {
  const std::string bytes = SavedAllForms();
  const load_paths::Outcome direct = load_paths::Load(bytes, false);
  ASSERT_EQ(direct.failure, "");
  EXPECT_EQ(std::count(direct.values.begin(), direct.values.end(), '\n'), 6);
  EXPECT_EQ(load_paths::LoadBothWays(bytes), "");
}

// Every byte of the file replaced in turn by a few values, and the file
// cut short at every length: values out of a field's range, wrong tags,
// broken texts and lengths must meet the same outcome both ways.
void ExpectSameOutcomesWhenDamaged(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (const int b : {0x00, 0x02, 0x05, 0x7F, 0x80, 0xFF}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(b);
      ASSERT_EQ(load_paths::LoadBothWays(damaged), "") << "byte " << at << " set to " << b;
    }
    ASSERT_EQ(load_paths::LoadBothWays(std::string_view(bytes).substr(0, at)), "") << "cut at " << at;
  }
}

// Texts that the reader moves from its buffer to the slot, and those that
// reach past the buffer's end and take a string of their own: a first row
// of `pad` bytes moves every later value across the buffer's ends.
TEST(LoadPaths, TextsAtEveryBufferPositionTheSameEitherWay) {
  const std::string chinese = "\xAF\xC5\xB8\xEA\xAA\xED";
  for (int pad = 0; pad < 150; ++pad) {
    TzamMemTable t;
    t.FieldDefs().Add("PAD", ftString, 255);
    t.FieldDefs().Add("CODE", ftString, 10);
    t.FieldDefs().Add("TITLE", ftString, 40);
    t.FieldDefs().Add("N", ftInteger);
    t.Open();
    for (int row = 0; row < 700; ++row) {
      t.Append();
      if (row == 0) t.FieldByName("PAD").SetAsString(std::string(static_cast<std::size_t>(pad), 'p'));
      t.FieldByName("CODE").SetAsString(
          std::string(static_cast<std::size_t>(row % 12), static_cast<char>('a' + row % 26)));
      std::string title;
      for (int i = 0; i < row % 8; ++i) title += chinese;
      if (row % 5 == 0) title = "7-bit text of row " + std::to_string(row);
      t.FieldByName("TITLE").SetAsString(title);
      t.FieldByName("N").SetAsInteger(row);
      t.Post();
    }
    TMemoryStream m;
    TzamBinaryStreamFormat format;
    t.SaveToStreamFormat(m, &format);
    ASSERT_GT(m.Size(), 2 * kMinFormatBufferSize);
    const std::string bytes(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
    ASSERT_EQ(load_paths::LoadBothWays(bytes), "") << "pad " << pad;
  }
}

TEST(LoadPaths, DamagedFilesFailOrLoadTheSameEitherWay) { ExpectSameOutcomesWhenDamaged(SavedAllForms()); }

// Decimal columns: four places move directly, other places and a range of
// the field's own take the field.
std::string SavedDecimals() {
  TzamMemTable t;
  t.FieldDefs().Add("AMOUNT", ftBCD, 4);
  t.FieldDefs().Add("CENTS", ftBCD, 2);
  t.FieldDefs().Add("FINE", ftBCD, 6);
  t.FieldDefs().Add("WHOLE", ftBCD, 0);
  t.Open();
  const std::int64_t counts[] = {0,
                                 1,
                                 -1,
                                 9999,
                                 10000,
                                 -10000,
                                 250000000,
                                 -250005000,
                                 123456789012345,
                                 999999999999999,
                                 1000000000000000,
                                 -9223372036854775807LL - 1,
                                 9223372036854775807LL,
                                 922337203685477580LL,
                                 -5000,
                                 15000};
  for (const std::int64_t count : counts) {
    t.Append();
    for (int i = 0; i < t.FieldCount(); ++i) {
      // A count that a field cannot hold, or not give back (rounded to
      // fewer places), leaves it null.
      try {
        t.Fields(i).SetAsCurrency(count);
        static_cast<void>(t.Fields(i).AsCurrency());
      } catch (const Exception&) {
        t.Fields(i).Clear();
      }
    }
    t.Post();
  }
  t.Append();
  t.Post();
  return SavedBytes(t);
}

// The file loads, with `rows` rows, the same both ways.
void ExpectSameValuesEitherWay(const std::string& bytes, std::ptrdiff_t rows) {
  const load_paths::Outcome direct = load_paths::Load(bytes, false);
  ASSERT_EQ(direct.failure, "");
  EXPECT_EQ(std::count(direct.values.begin(), direct.values.end(), '\n'), rows);
  EXPECT_EQ(load_paths::LoadBothWays(bytes), "");
}

TEST(LoadPaths, DecimalsSameValuesEitherWay) {
  ExpectSameValuesEitherWay(SavedDecimals(), 17);
  EXPECT_NE(load_paths::Load(SavedDecimals(), false).values.find("AMOUNT=null"), std::string::npos);
}

TEST(LoadPaths, DamagedDecimalFilesFailOrLoadTheSameEitherWay) { ExpectSameOutcomesWhenDamaged(SavedDecimals()); }

// Wide texts in a fixed slot and in a value block of their own: empty,
// 7-bit, code page 950, outside it (surrogate pairs included), the
// field's full size, null.
std::string SavedWideTexts() {
  TzamMemTable t;
  t.FieldDefs().Add("SHORT", ftWideString, 6);
  t.FieldDefs().Add("MEMO", ftWideString, 40);
  t.Open();
  const char16_t* texts[] = {
      u"",    u"abc", u"\u52DE\u4FDD\u7D1A\u8DDD", u"\uD55C\uAD6D\uC5B4\U00020BB7", u"abcdefghij", u"a\u00E9\u20AC",
      nullptr};
  for (const char16_t* text : texts) {
    t.Append();
    for (int i = 0; i < t.FieldCount(); ++i) {
      if (text) {
        t.Fields(i).SetAsWideString(text);
      } else {
        t.Fields(i).Clear();
      }
    }
    t.Post();
  }
  t.Append();
  t.FieldByName("MEMO").SetAsWideString(std::u16string(40, u'\u5E74'));
  t.Post();
  return SavedBytes(t);
}

TEST(LoadPaths, WideTextsSameValuesEitherWay) { ExpectSameValuesEitherWay(SavedWideTexts(), 8); }

TEST(LoadPaths, DamagedWideTextFilesFailOrLoadTheSameEitherWay) { ExpectSameOutcomesWhenDamaged(SavedWideTexts()); }

}  // namespace
}  // namespace zam

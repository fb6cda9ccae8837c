// The table's direct value paths (byte reads and writes, AsStringTo)
// against its string-based native traffic, and the float-to-currency
// rounding.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dataset/float_currency.h"
#include "memtable/mem_table.h"
#include "platform/exceptions.h"
#include "platform/rounding.h"

namespace zam {
namespace {

struct Column {
  const char* name;
  TFieldType type;
  int size;
  const char* text;  // set through AsString; nullptr leaves the field null
};

const Column kColumns[] = {
    {"SMALL", ftSmallint, 0, "-1234"},
    {"INT", ftInteger, 0, "2147483647"},
    {"WORD", ftWord, 0, "65535"},
    {"FLAG", ftBoolean, 0, "True"},
    {"RATE", ftFloat, 0, "-0.125"},
    {"MONEY", ftCurrency, 0, "1234.5678"},
    {"DAY", ftDate, 0, nullptr},
    {"BIG", ftLargeint, 0, "-9000000000"},
    {"DEC", ftBCD, 4, "12.5"},
    {"CODE", ftString, 10, "ABCDEFGHIJ"},
    {"NAME", ftString, 40, "a longer text than fifteen bytes"},
    {"FIXED", ftFixedChar, 4, "xy"},
    {"WIDE", ftWideString, 5, "wide"},
    {"EMPTY", ftString, 8, ""},
};

// Every field's value read through GetDataBytes equals the native value
// of GetData: the same bytes up to the size asked for, nothing written
// beyond them, the same null state; so does the whole row read by
// ReadFields; in the fast and the block layouts, for the fetched row, a
// pending insert and a pending edit.
class ByteReads : public ::testing::TestWithParam<TzamPerformance> {
 protected:
  void SetUp() override {
    table.SetPerformance(GetParam());
    for (const Column& c : kColumns) table.FieldDefs().Add(c.name, c.type, c.size, false);
    table.Open();
  }
  void Fill() {
    for (const Column& c : kColumns) {
      if (c.text) table.FieldByName(c.name).SetAsString(c.text);
    }
  }
  void ExpectSameReads(const char* where, bool hasRow = true) {
    std::vector<TzamFieldRead> row(std::size(kColumns));
    for (std::size_t k = 0; k < row.size(); ++k) {
      row[k].field = &table.FieldByName(kColumns[k].name);
      row[k].present = !hasRow || !kColumns[k].text;  // the opposite of what it must become
    }
    table.ReadFields(row);
    for (const TzamFieldRead& read : row) {
      std::string native;
      EXPECT_EQ(read.present, read.field->GetData(native)) << where << " " << read.field->FieldName();
      const std::string value =
          read.value.Size ? std::string(reinterpret_cast<const char*>(read.value.Data), read.value.Size) : "";
      EXPECT_EQ(value, native) << where << " " << read.field->FieldName();
    }
    for (const Column& c : kColumns) {
      TField& f = table.FieldByName(c.name);
      std::string native;
      const bool present = f.GetData(native);
      EXPECT_EQ(present, hasRow && c.text != nullptr) << where << " " << c.name;
      EXPECT_EQ(f.IsNull(), !present) << where << " " << c.name;
      for (std::size_t ask : {native.size(), native.size() + 3, std::size_t{1}, std::size_t{0}}) {
        std::vector<unsigned char> buf(ask + 4, 0xA5);
        EXPECT_EQ(f.GetDataBytes(buf.data(), ask), present) << where << " " << c.name;
        const std::size_t copied = present ? std::min(ask, native.size()) : 0;
        EXPECT_EQ(std::memcmp(buf.data(), native.data(), copied), 0) << where << " " << c.name << " " << ask;
        for (std::size_t i = copied; i < buf.size(); ++i) {
          ASSERT_EQ(buf[i], 0xA5) << where << " " << c.name << " byte " << i << " of " << ask;
        }
      }
    }
  }
  TzamMemTable table;
};

TEST_P(ByteReads, MatchTheNativeValue) {
  table.Append();
  Fill();
  ExpectSameReads("insert");
  table.Post();
  ExpectSameReads("posted");
  table.First();
  ExpectSameReads("fetched");
  table.Edit();
  ExpectSameReads("edit");
  table.Cancel();
  ExpectSameReads("cancelled");
  table.Delete();
  ExpectSameReads("no row", false);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ByteReads, ::testing::Values(mtpfFast, mtpfBalanced, mtpfSmall));

// A value written through the byte path reads back as through the string
// path: shorter natives are zero-filled, longer ones cut to the slot, and
// a null write clears.
TEST(ByteWrites, ShortLongAndNull) {
  TzamMemTable table;
  table.FieldDefs().Add("I", ftInteger);
  table.FieldDefs().Add("S", ftString, 6);
  table.Open();
  table.Append();
  TField& i = table.FieldByName("I");
  TField& s = table.FieldByName("S");
  const std::int32_t all = -1;
  i.SetDataBytes(&all, 4);
  const std::uint16_t low = 0x1234;
  i.SetDataBytes(&low, 2);  // the rest of the slot becomes zero
  EXPECT_EQ(i.AsInteger(), 0x1234);
  const std::int64_t wide = 0x0102030405060708;
  i.SetDataBytes(&wide, 8);  // cut to the slot's four bytes
  EXPECT_EQ(i.AsInteger(), 0x05060708);
  s.SetDataBytes("abc\0def", 7);
  EXPECT_EQ(s.AsString(), "abc");
  s.SetDataBytes("abcdefgh", 8);
  EXPECT_EQ(s.AsString(), "abcdef");
  i.SetDataBytes(nullptr, 0);
  EXPECT_TRUE(i.IsNull());
  table.Post();
  EXPECT_TRUE(i.IsNull());
  EXPECT_EQ(s.AsString(), "abcdef");
}

// AsStringTo gives AsString's text, also into a string that held a longer
// text before, and the empty text for null.
TEST(AsStringTo, SameTextAsAsString) {
  for (TzamPerformance performance : {mtpfFast, mtpfBalanced}) {
    TzamMemTable table;
    table.SetPerformance(performance);
    table.FieldDefs().Add("S", ftString, 20);
    table.FieldDefs().Add("W", ftWideString, 4);
    table.FieldDefs().Add("N", ftInteger);
    table.Open();
    const char* texts[] = {"short", "exactly twenty bytes", "", nullptr};
    for (const char* text : texts) {
      table.Append();
      if (text) {
        table.FieldByName("S").SetAsString(text);
        table.FieldByName("W").SetAsString(text);
        table.FieldByName("N").SetAsInteger(static_cast<std::int32_t>(std::strlen(text)));
      }
      table.Post();
    }
    std::string reused(64, 'x');
    table.First();
    while (!table.Eof()) {
      for (const char* name : {"S", "W", "N"}) {
        TField& f = table.FieldByName(name);
        f.AsStringTo(reused);
        EXPECT_EQ(reused, f.AsString()) << name << " row " << table.RecNo();
      }
      table.Next();
    }
  }
}

// The currency count of a float equals the product rounded in extended
// precision (ties to even), for random values, values next to the halves
// and the edges of the fast path.
TEST(FloatToCurrency, MatchesExtendedPrecisionRounding) {
  const auto reference = [](double v) { return RoundTiesEven(static_cast<long double>(v) * 10000.0L); };
  std::vector<double> values = {
      0.0,    -0.0,    0.00005,          -0.00005,          0.00015, 1.23455,           2.5e-5,
      1e-300, -1e-300, 0x1p50 / 10000.0, -0x1p50 / 10000.0, 1e11,    922337203685477.0, -922337203685477.0};
  for (std::int64_t k : {0LL, 1LL, 2LL, 3LL, 12345LL, -7LL, 999999999LL, 4503599627370LL}) {
    const double half = (static_cast<double>(k) + 0.5) / 10000.0;
    double below = half, above = half;
    for (int step = 0; step < 4; ++step) {
      below = std::nextafter(below, -HUGE_VAL);
      above = std::nextafter(above, HUGE_VAL);
      values.push_back(below);
      values.push_back(above);
      values.push_back(-below);
      values.push_back(-above);
    }
    values.push_back(half);
    values.push_back(-half);
  }
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> money(-1e9, 1e9);
  std::uniform_int_distribution<std::int64_t> cents(-1000000000, 1000000000);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(money(random));
    values.push_back(static_cast<double>(cents(random)) / 100.0);
    values.push_back(static_cast<double>(cents(random)) / 10000.0 + 0.00005);
  }
  for (double v : values) ASSERT_EQ(FloatToCurrency(v), reference(v)) << std::hexfloat << v;
  for (double bad : {HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    EXPECT_THROW(FloatToCurrency(bad), EOverflow) << bad;
  }
}

}  // namespace
}  // namespace zam

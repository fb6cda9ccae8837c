// The table's in-line write of the field forms (a value into a fixed slot
// of the buffer being inserted or edited, StoreFieldBytes) against the
// general write path (SetData: CheckFieldWritable, then SetFieldData):
// the same operations on two tables, one through each path, must leave
// the same slot bytes, the same modified flags and the same failures.
// The in-line read of fixed text slots is checked against the general
// decoding on the way, and the text read into a reused string against
// the general read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dataset/tests/message_of.h"
#include "memtable/mem_table.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

using test_support::MessageOf;

struct Column {
  const char* name;
  TFieldType type;
  int size;
};

// Every fixed type the in-line write takes (2-, 4- and 8-byte plain slots
// and text slots) and some it leaves to the general path.
const Column kColumns[] = {
    {"SMALL", ftSmallint, 0}, {"INT", ftInteger, 0},     {"WORD", ftWord, 0},      {"FLAG", ftBoolean, 0},
    {"RATE", ftFloat, 0},     {"MONEY", ftCurrency, 0},  {"STAMP", ftDateTime, 0}, {"DAY", ftDate, 0},
    {"TIME", ftTime, 0},      {"BIG", ftLargeint, 0},    {"DEC", ftBCD, 4},        {"CODE", ftString, 10},
    {"NAME", ftString, 40},   {"FIXED", ftFixedChar, 4}, {"GUID", ftGuid, 38},     {"WIDE", ftWideString, 5},
    {"RAW", ftBytes, 3},      {"VAR", ftVarBytes, 6},    {"AUTO", ftAutoInc, 0},
};

// Natives of every length near the slot's: shorter (zero-filled), exact,
// longer (cut), texts with a zero byte inside, the empty native, null.
std::vector<std::string> NativesFor(std::mt19937& rng, const TField& f) {
  std::vector<std::string> natives;
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(f.DataSize(), 1));
  auto randomBytes = [&](std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
  };
  for (std::size_t size : {n, n, n - 1, n + 3, std::size_t{1}, std::size_t{0}}) natives.push_back(randomBytes(size));
  natives.push_back(std::string("ab\0cd", 5));
  natives.push_back(std::string(60, 'x'));
  natives.push_back(std::string(n > 2 ? n - 2 : 1, 'y'));  // a text one byte short of its field
  natives.push_back("short");
  return natives;
}

struct TablePair : ::testing::TestWithParam<TzamPerformance> {
  TzamMemTable inLine, general;
  int changesInLine = 0, changesGeneral = 0;

  void SetUp() override {
    for (TzamMemTable* t : {&inLine, &general}) {
      t->SetPerformance(GetParam());
      for (const Column& c : kColumns) t->FieldDefs().Add(c.name, c.type, c.size, false);
      t->Open();
    }
    for (int i = 0; i < inLine.FieldCount(); ++i) {
      inLine.Fields(i).OnChange = [this](TField&) { ++changesInLine; };
      general.Fields(i).OnChange = [this](TField&) { ++changesGeneral; };
    }
  }

  // The native (nullptr: null) into field i of both tables, each through
  // its path; the failures must be the same.
  void Write(int i, const std::string* native) {
    TField& a = inLine.Fields(i);
    TField& b = general.Fields(i);
    const std::string failA = MessageOf<EDatabaseError>(
        [&] { a.SetDataBytes(native ? native->data() : nullptr, native ? native->size() : 0); });
    const std::string failB = MessageOf<EDatabaseError>([&] { b.SetData(native); });
    ASSERT_EQ(failA, failB) << a.FieldName();
  }

  // The current rows of both tables hold the same slot bytes and flags.
  void ExpectSame(const std::string& where) {
    EXPECT_EQ(inLine.Modified(), general.Modified()) << where;
    EXPECT_EQ(inLine.Storage().AnyFieldModified(), general.Storage().AnyFieldModified()) << where;
    EXPECT_EQ(changesInLine, changesGeneral) << where;
    for (int i = 0; i < inLine.FieldCount(); ++i) {
      TField& a = inLine.Fields(i);
      TField& b = general.Fields(i);
      EXPECT_EQ(a.Modified(), b.Modified()) << where << " " << a.FieldName();
      // The storage's flags (its modified bit per field decides whether an
      // edit is stored).
      EXPECT_EQ(inLine.Storage().FieldFlags(a.FieldNo()), general.Storage().FieldFlags(b.FieldNo()))
          << where << " " << a.FieldName();
      TzamValueView va, vb;
      const bool hasA = inLine.GetFieldView(a, va);
      ASSERT_EQ(hasA, general.GetFieldView(b, vb)) << where << " " << a.FieldName();
      if (!hasA) continue;
      ASSERT_EQ(va.Size, vb.Size) << where << " " << a.FieldName();
      if (va.Size) {
        EXPECT_EQ(std::memcmp(va.Data, vb.Data, va.Size), 0) << where << " " << a.FieldName();
      }
      // The native read (in line for fixed text slots) is the general
      // decoding of the slot.
      std::string native, decoded;
      ASSERT_TRUE(a.GetData(native)) << where << " " << a.FieldName();
      TzamCommon::DecodeValue(a.DataType(), a.Size(), va, decoded);
      EXPECT_EQ(native, decoded) << where << " " << a.FieldName();
    }
  }

  void ForBoth(const std::function<void(TzamMemTable&)>& op) {
    op(inLine);
    op(general);
  }
};

TEST_P(TablePair, SameSlotsAfterInsertsAndEdits) {
  std::mt19937 rng(20261213);
  for (int row = 0; row < 12; ++row) {
    ForBoth([](TzamMemTable& t) { t.Append(); });
    for (int i = 0; i < inLine.FieldCount(); ++i) {
      const std::vector<std::string> natives = NativesFor(rng, inLine.Fields(i));
      const std::string& native = natives[static_cast<std::size_t>(row) % natives.size()];
      Write(i, row % 7 == 6 ? nullptr : &native);
      // A second write into the same slot replaces the first.
      if (row % 3 == 0) Write(i, &natives[static_cast<std::size_t>(row + 1) % natives.size()]);
    }
    ExpectSame("insert " + std::to_string(row));
    ForBoth([](TzamMemTable& t) { t.Post(); });
    ExpectSame("posted " + std::to_string(row));
  }
  ForBoth([](TzamMemTable& t) { t.First(); });
  for (int row = 0; !inLine.Eof(); ++row) {
    ForBoth([](TzamMemTable& t) { t.Edit(); });
    for (int i = row % 2; i < inLine.FieldCount(); i += 2) {
      const std::vector<std::string> natives = NativesFor(rng, inLine.Fields(i));
      Write(i, &natives[static_cast<std::size_t>(row * 5 + i) % natives.size()]);
    }
    ExpectSame("edit " + std::to_string(row));
    ForBoth([](TzamMemTable& t) { t.Post(); });
    ExpectSame("edited " + std::to_string(row));
    ForBoth([](TzamMemTable& t) { t.Next(); });
  }
  EXPECT_TRUE(general.Eof());
}

// Writes the in-line path must refuse or hand on exactly as the general
// one: outside editing, a read-only field or table, a calculated field.
TEST_P(TablePair, SameRefusalsAndStates) {
  const std::string four("\x01\x02\x03\x04", 4);
  const std::string text("abc");
  const int intNo = inLine.FieldByName("INT").Index();
  const int codeNo = inLine.FieldByName("CODE").Index();
  Write(intNo, &four);  // browse, no row
  ForBoth([](TzamMemTable& t) { t.Append(); });
  ForBoth([](TzamMemTable& t) { t.FieldByName("INT").SetReadOnly(true); });
  Write(intNo, &four);
  Write(codeNo, &text);
  ForBoth([](TzamMemTable& t) { t.FieldByName("INT").SetReadOnly(false); });
  ForBoth([](TzamMemTable& t) { t.SetReadOnly(true); });
  Write(intNo, &four);
  ForBoth([](TzamMemTable& t) { t.SetReadOnly(false); });
  ForBoth([](TzamMemTable& t) { t.SetBypassReadOnly(true); });
  ForBoth([](TzamMemTable& t) { t.FieldByName("INT").SetReadOnly(true); });
  Write(intNo, &four);  // written: the read-only check is bypassed
  ForBoth([](TzamMemTable& t) { t.FieldByName("INT").SetReadOnly(false); });
  ForBoth([](TzamMemTable& t) { t.SetBypassReadOnly(false); });
  Write(codeNo, &text);
  ExpectSame("insert");
  ForBoth([](TzamMemTable& t) { t.Post(); });
  Write(intNo, &four);  // browse with a row
  ExpectSame("posted");
}

// The text form read into a string that still holds an earlier value
// (AsStringTo: a fixed text slot copied over it in place) against the
// general read (GetData into an empty string, cut at the first zero byte
// and at the field's size), for strings of every length before the read.
TEST_P(TablePair, TextReadIntoReusedStringIsTheGeneralRead) {
  std::mt19937 rng(1213);
  std::vector<std::string> earlier = {
      "", "x", std::string(10, 'c'), std::string(38, 'g'), std::string(40, 'n'), std::string(80, 'z')};
  auto generalRead = [](TField& f) {
    std::string native;
    if (!f.GetData(native)) return std::string();
    native.resize(std::min(native.find('\0'), native.size()));
    if (native.size() > static_cast<std::size_t>(std::max(f.Size(), 0)))
      native.resize(static_cast<std::size_t>(f.Size()));
    return native;
  };
  for (int row = 0; row < 14; ++row) {
    inLine.Append();
    for (int i = 0; i < inLine.FieldCount(); ++i) {
      TField& f = inLine.Fields(i);
      if (f.DataType() != ftString && f.DataType() != ftFixedChar && f.DataType() != ftGuid) continue;
      const std::vector<std::string> natives = NativesFor(rng, f);
      if (row % 5 != 4) f.SetData(&natives[static_cast<std::size_t>(row) % natives.size()]);
    }
    inLine.Post();
    for (TDataSetState state : {dsBrowse, dsEdit}) {
      if (state == dsEdit) inLine.Edit();
      for (int i = 0; i < inLine.FieldCount(); ++i) {
        TField& f = inLine.Fields(i);
        if (f.DataType() != ftString && f.DataType() != ftFixedChar && f.DataType() != ftGuid) continue;
        const std::string expected = generalRead(f);
        EXPECT_EQ(f.AsString(), expected) << f.FieldName() << " row " << row;
        for (std::string out : earlier) {
          const std::size_t before = out.size();
          f.AsStringTo(out);
          EXPECT_EQ(out, expected) << f.FieldName() << " row " << row << " over " << before << " bytes";
        }
        earlier.push_back(expected);  // the same length as the next read, now and then
      }
      if (state == dsEdit) inLine.Cancel();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TablePair, ::testing::Values(mtpfFast, mtpfBalanced, mtpfSmall));

}  // namespace
}  // namespace zam

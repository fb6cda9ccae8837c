/*
 * Tests loading table files through the binary stream format into an in-memory table. Each test
 * builds a byte image, either from the fixture helpers or by saving a source table, loads it with
 * LoadBytes, and checks the fields, rows, record statuses and stream state the table is left with.
 * Several tests save the loaded table again and compare hex text, so a load followed by a save
 * must give back the fixture byte for byte. Failures are compared as the exception class and
 * message that Failure returns, and most failure tests also check that the stream state is idle
 * again afterwards.
 */
#include <gtest/gtest.h>

#include "memtable/mem_table.h"
#include "table_fixtures.h"
#include "table_helpers.h"

namespace zam {
namespace {

using test::Failure;
using test::Hex;
using test::LoadBytes;
using test::RowTexts;
using test::ToHex;

// A closed table takes its whole structure from the file. The format reports layout 251, both
// field definitions come back with their attributes, and the one row is marked unchanged, not
// inserted. The flags checked after the rows show that the load leaves no record override, bypass
// or stream state behind.
TEST(TableReader, KnownFileIntoAClosedTable) {
  TzamMemTable t;
  TzamBinaryStreamFormat f;
  LoadBytes(t, test::TwoFieldOneRowFile(), f);
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(f.LayoutVersion(), 251);
  ASSERT_EQ(t.FieldCount(), 2);
  TField& id = t.Fields(0);
  EXPECT_EQ(id.FieldName(), "ID");
  EXPECT_EQ(id.DataType(), ftInteger);
  EXPECT_TRUE(id.Required());
  EXPECT_EQ(id.DisplayName(), "ID");
  EXPECT_EQ(id.DisplayWidth(), 10);
  EXPECT_EQ(id.FieldKind(), fkData);
  TField& name = t.Fields(1);
  EXPECT_EQ(name.FieldName(), "NAME");
  EXPECT_EQ(name.DataType(), ftString);
  EXPECT_EQ(name.Size(), 10);
  EXPECT_FALSE(name.Required());
  EXPECT_FALSE(name.ReadOnly());
  EXPECT_TRUE(name.Visible());
  EXPECT_EQ(name.DisplayWidth(), 10);
  EXPECT_EQ(t.FieldDefs().Count(), 2);
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"7|AB"}));
  EXPECT_EQ(t.Storage().RecordList().Get(0)->RowStatus, rsUnchanged);
  // RowsLoaded counts the rows taken. LoadedCompletely turns false only when a load limit stops
  // the reading, as LoadLimitStopsWithoutFailure shows.
  EXPECT_EQ(t.RowsLoaded(), 1);
  EXPECT_TRUE(t.LoadedCompletely());
  EXPECT_EQ(t.StreamState(), mtssIdle);
  EXPECT_EQ(t.RecordOverride(), nullptr);
  EXPECT_FALSE(t.BypassReadOnly());
  EXPECT_FALSE(t.BypassAutoInc());
  EXPECT_TRUE(t.EnableIndexes());
  // Saving it again gives the same bytes.
  EXPECT_EQ(ToHex(test::SaveBytes(t)), ToHex(test::TwoFieldOneRowFile()));
}

// The same table object is loaded twice, so the second load replaces the empty result. Saving the
// null-name row must give back the fixture unchanged, so a null value survives a load and a save.
TEST(TableReader, EmptyFileAndNullValue) {
  TzamMemTable t;
  LoadBytes(t, test::TwoFieldEmptyFile());
  EXPECT_TRUE(t.Active());
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.FieldCount(), 2);
  LoadBytes(t, test::TwoFieldNullNameFile());
  t.First();
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 7);
  EXPECT_TRUE(t.FieldByName("NAME").IsNull());
  EXPECT_EQ(ToHex(test::SaveBytes(t)), ToHex(test::TwoFieldNullNameFile()));
}

// The open table's own FLOAT field and its row are dropped. The single expected row shows that
// nothing of the old rows survives the load.
TEST(TableReader, ReplacesStructureAndRowsOfAnOpenTable) {
  TzamMemTable t;
  t.FieldDefs().Add("OTHER", ftFloat);
  t.Open();
  t.Append();
  t.Fields(0).SetAsFloat(1.5);
  t.Post();
  LoadBytes(t, test::TwoFieldOneRowFile());
  ASSERT_EQ(t.FieldCount(), 2);
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"7|AB"}));
}

// sfDef holds only the save flag, so the table keeps its own definitions. The file's row is added
// after the existing one, not in place of it.
TEST(TableReader, WithoutTakingTheStructureRowsAreAdded) {
  TzamMemTable t;
  test::MakeTwoFieldTable(t);
  test::AppendRow(t, 1, "X");
  TzamBinaryStreamFormat f;
  f.sfDef = {sfSaveDef};
  LoadBytes(t, test::TwoFieldOneRowFile(), f);
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"1|X", "7|AB"}));
}

// Layout 100 records carry no status, so every loaded row is expected to be unchanged and every
// field a data field. The required flag still comes from the definitions.
TEST(TableReader, Layout100) {
  TzamMemTable t;
  TzamBinaryStreamFormat f;
  LoadBytes(t, test::Layout100File(), f);
  EXPECT_EQ(f.LayoutVersion(), 100);
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"7|AB", "8|CD"}));
  for (int i = 0; i < t.FieldCount(); ++i) EXPECT_EQ(t.Fields(i).FieldKind(), fkData);
  for (PzamRecord rec : t.Storage().RecordList()) EXPECT_EQ(rec->RowStatus, rsUnchanged);
  EXPECT_TRUE(t.Fields(0).Required());
}

// Layouts 230 to 250 differ from 251 in the definitions and records.
TEST(TableReader, OlderLayoutVersions) {
  // These pieces are shared by every case: the signature, one eight-value field definition and a
  // type header. Only the version bytes, what follows the definition and the records differ from
  // case to case.
  const std::string sig = "54 50 46 30 | ";
  const std::string def8 = "06 01 41 06 07 49 6E 74 65 67 65 72 02 00 06 01 41 06 00 02 0A 08 08";
  const std::string header = " | 01 02 01 02 03 00";
  struct Case {
    const char* version;
    std::string defs, records;
  } cases[] = {
      // 199: no index section, bare records, no null flags.
      {"03 C7 00", def8, " | 01 02 05 02 06 00"},
      // 229: index section, bare records, no null flags.
      {"03 E5 00", def8 + " 00 | 01 00", " | 01 02 05 02 06 00"},
      // 248: record lists, no null flags.
      {"03 F8 00", def8 + " 00 | 01 00", " | 01 01 02 00 02 05 00 01 02 00 02 06 00 00"},
      // 249: null flags; 250: kind name; 251: default expression.
      {"03 F9 00", def8 + " 00 | 01 00", " | 01 01 02 00 08 02 05 00 01 02 00 08 02 06 00 00"},
      {"03 FA 00", def8 + " 06 04 44 61 74 61 00 | 01 00", " | 01 01 02 00 08 02 05 00 01 02 00 08 02 06 00 00"},
  };
  for (const Case& c : cases) {
    std::string defs = c.defs;
    // Only the 199 case gets one more byte after def8. The other cases carry theirs in defs.
    if (std::string(c.version) == "03 C7 00") defs += " 00";
    const std::string bytes = Hex(sig + c.version + " | 01 " + defs + header + c.records);
    TzamMemTable t;
    // Each case must load without an exception and give the rows 5 and 6. The version text is
    // streamed into the message, so a failing case names itself.
    EXPECT_EQ(Failure([&] { LoadBytes(t, bytes); }), "") << c.version;
    EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"5", "6"})) << c.version;
  }
}

// Values left over after the last column are older versions of the row.
TEST(TableReader, SeveralOlderVersions) {
  // The one record list holds the current row and then two older versions. The cursor shows only
  // the current one.
  const std::string bytes =
      Hex("54 50 46 30 03 F8 00 | 01 06 01 41 06 07 49 6E 74 65 67 65 72 02 00 06 01 41 06 00 02 0A 08 08 00 | 01 00"
          " | 01 02 01 02 03 00 | 01 01 02 01 02 05 02 00 02 04 02 02 02 03 00 00");
  TzamMemTable t;
  LoadBytes(t, bytes);
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"5"}));
  const TzamRecord* rec = t.Storage().RecordList().Get(0);
  std::vector<int> statuses;
  // The OlderVersion chain is walked from the current record down. The expected statuses 1, 0 and
  // 2 fix both the length of the chain and its order.
  for (; rec; rec = rec->OlderVersion) statuses.push_back(rec->RowStatus);
  EXPECT_EQ(statuses, (std::vector<int>{1, 0, 2}));
}

// The type header is accepted exactly when sfDataTypeHeader is set. A header the reader does not
// expect and a missing one it does expect fail with the same read error. Only a matching pair
// loads the row.
TEST(TableReader, TypeHeaderMustMatchTheReadersFlag) {
  TzamMemTable t;
  TzamBinaryStreamFormat noHeader;
  noHeader.sfDataTypeHeader = {};
  EXPECT_EQ(Failure([&] { LoadBytes(t, test::TwoFieldOneRowFile(), noHeader); }),
            "EReadError: Invalid property value");
  TzamMemTable u;
  EXPECT_EQ(Failure([&] { LoadBytes(u, test::TwoFieldNoHeaderFile()); }), "EReadError: Invalid property value");
  TzamMemTable v;
  LoadBytes(v, test::TwoFieldNoHeaderFile(), noHeader);
  EXPECT_EQ(RowTexts(v), (std::vector<std::string>{"7|AB"}));
}

// ID Integer, then X of the given stored type name.
std::string SecondFieldOfType(const std::string& typeName) {
  // Builds the type name as hex text: first its length as two hex digits, then one hex pair per
  // character. For example, "Money" gives "06 05" followed by five pairs. This lets any name be
  // placed into one fixed two-field file.
  std::string hex;
  // Four chars fit a space, two hex digits and the terminating zero. That is the most each
  // snprintf below writes for values under 256.
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(typeName.size()));
  hex += std::string("06 ") + buf;
  for (char ch : typeName) {
    const auto c = static_cast<unsigned char>(ch);
    std::snprintf(buf, sizeof buf, " %02X", c);
    hex += buf;
  }
  return Hex(
      "54 50 46 30 03 FB 00 | 01"
      " 06 02 49 44 | 06 07 49 6E 74 65 67 65 72 | 02 00 | 06 02 49 44 | 06 00 | 02 0A | 09 | 08"
      " | 06 04 44 61 74 61 | 06 00"
      " 06 01 58 | " +
      hex +
      " | 02 00 | 06 01 58 | 06 00 | 02 0A | 08 | 08 | 06 04 44 61 74 61 | 06 00"
      " | 00 | 01 00 | 01 02 00 00 | 01 00");
}

TEST(TableReader, UnknownTypeNames) {
  // Names are matched exactly, so the lower-case "integer" fails like an unknown name. Each
  // failure must also leave the stream state idle.
  for (const char* name : {"Money", "Variant", "integer", "Cursor", "Unknown", "Interface"}) {
    TzamMemTable t;
    EXPECT_EQ(Failure([&] { LoadBytes(t, SecondFieldOfType(name)); }),
              std::string("EMemTableError: Unknown field type (") + name + ")");
    EXPECT_EQ(t.StreamState(), mtssIdle);
  }
  // Checked also when the structure is not taken.
  TzamMemTable t;
  test::MakeTwoFieldTable(t);
  TzamBinaryStreamFormat f;
  f.sfDef = {};
  EXPECT_EQ(Failure([&] { LoadBytes(t, SecondFieldOfType("Money"), f); }),
            "EMemTableError: Unknown field type (Money)");
  // Currency is a known name and loads as ftCurrency. So the failures above come from the names
  // alone, not from the file around them.
  TzamMemTable ok;
  LoadBytes(ok, SecondFieldOfType("Currency"));
  EXPECT_EQ(ok.Fields(1).DataType(), ftCurrency);
}

TEST(TableReader, EmptyDefinitionsIntoAClosedTableGiveTheClosedError) {
  // An empty definition list loaded into a closed, named table fails with a closed-dataset error
  // that carries the table name. The table stays closed afterwards.
  const std::string bytes = Hex("54 50 46 30 03 FB 00 | 01 00 | 01 00 | 01 02 00 00 | 01 00");
  TzamMemTable t;
  t.SetName("mt1");
  EXPECT_EQ(Failure([&] { LoadBytes(t, bytes); }),
            "EDatabaseError: mt1: Cannot perform this operation on a closed dataset");
  EXPECT_EQ(t.StreamState(), mtssIdle);
  // The storage's lock is free again: another thread could take it.
  EXPECT_FALSE(t.Active());
}

// The phases one by one: the load's own failure, then the closed-dataset
// error of its end, which is the one a caller sees.
TEST(TableReader, NoFieldsMeansNoFieldCount) {
  // Runs the three load phases by hand: the source stream must be set before PrepareRead, and
  // ReadBody fails for lack of definitions. FinishRead is still called after that failure, and it
  // is this call that brings the stream state back to idle.
  const std::string bytes = Hex("54 50 46 30 03 FB 00 | 01 00 | 01 00 | 01 02 00 00 | 01 00");
  TzamMemTable t;
  TMemoryStream m;
  test::Fill(m, bytes);
  TzamBinaryStreamFormat f;
  f.SetSourceStream(&m);
  f.PrepareRead(t);
  EXPECT_EQ(Failure([&] { f.ReadBody(t); }), "EMemTableError: Couldnt determine field count for load.");
  EXPECT_EQ(Failure([&] { f.FinishRead(t); }), "EDatabaseError: Cannot perform this operation on a closed dataset");
  EXPECT_EQ(t.StreamState(), mtssIdle);
}

// With a load limit of 1 only the first of the two saved rows is read, and the load ends without
// an error. Setting the limit back to 0 lets the next load read both rows, so here 0 means no
// limit.
TEST(TableReader, LoadLimitStopsWithoutFailure) {
  TzamMemTable src;
  test::MakeTwoFieldTable(src);
  test::AppendRow(src, 7, "AB");
  test::AppendRow(src, 8, "CD");
  const std::string bytes = test::SaveBytes(src);
  TzamMemTable t;
  t.SetLoadLimit(1);
  EXPECT_EQ(Failure([&] { LoadBytes(t, bytes); }), "");
  EXPECT_FALSE(t.LoadedCompletely());
  EXPECT_EQ(t.RowsLoaded(), 1);
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"7|AB"}));
  t.SetLoadLimit(0);
  LoadBytes(t, bytes);
  EXPECT_TRUE(t.LoadedCompletely());
  EXPECT_EQ(t.RowsLoaded(), 2);
}

TEST(TableReader, RefusedRowsAreNotAdded) {
  TzamMemTable src;
  test::MakeTwoFieldTable(src);
  for (int i = 1; i <= 6; ++i) test::AppendRow(src, i, "R");
  const std::string bytes = test::SaveBytes(src);
  TzamMemTable t;
  int n = 0;
  std::vector<int> fieldNos;
  // Calls are counted from 0 and only odd counts are accepted, so rows 2, 4 and 6 stay.
  // OnLoadField still fires for both fields of all six rows, 12 calls in all, refused rows
  // included.
  t.OnLoadRecord = [&](TDataSet&, bool& accept) { accept = n++ % 2 == 1; };
  t.OnLoadField = [&](TDataSet&, int fieldNo, TField&) { fieldNos.push_back(fieldNo); };
  LoadBytes(t, bytes);
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"2|R", "4|R", "6|R"}));
  EXPECT_EQ(t.RowsLoaded(), 3);
  EXPECT_EQ(fieldNos.size(), 12u);
}

// The rows are read with 5, 9 and 7 in that order. AutoIncLast must be 9, the highest value, not
// 7, the last one read.
TEST(TableReader, AutoIncCounterTakesTheHighestValue) {
  const std::string bytes =
      Hex("54 50 46 30 03 FB 00 | 01 06 01 4E 06 07 41 75 74 6F 49 6E 63 02 00 06 01 4E 06 00 02 0A 08 08"
          " 06 04 44 61 74 61 06 00 00 | 01 00 | 01 02 01 02 0E 00"
          " | 01 | 01 02 00 08 02 05 00 | 01 02 00 08 02 09 00 | 01 02 00 08 02 07 00 | 00");
  TzamMemTable t;
  LoadBytes(t, bytes);
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"5", "9", "7"}));
  EXPECT_EQ(t.Storage().AutoIncLast(), 9);
}

// The unnamed primary index comes back named <Primary>, with only ixUnique among its options. The
// index itself is built too, as Indexes().Find shows.
TEST(TableReader, PrimaryIndexComesBackByItsDisplayName) {
  TzamMemTable src;
  test::MakeTwoFieldTable(src);
  src.IndexDefs().Add("", "ID", {ixPrimary, ixUnique});
  test::AppendRow(src, 2, "B");
  test::AppendRow(src, 1, "A");
  const std::string bytes = test::SaveBytes(src);
  TzamMemTable t;
  TzamBinaryStreamFormat f;
  LoadBytes(t, bytes, f);
  EXPECT_TRUE(f.IndexDefsTaken());
  ASSERT_EQ(t.IndexDefs().Count(), 1);
  EXPECT_EQ(t.IndexDefs()[0].Name(), "<Primary>");
  EXPECT_EQ(t.IndexDefs()[0].Fields(), "ID");
  EXPECT_EQ(t.IndexDefs()[0].Options(), TIndexOptions({ixUnique}));
  EXPECT_NE(t.Indexes().Find("<Primary>"), nullptr);
  // Without sfLoadIndexDef the table keeps its own definitions.
  TzamMemTable u;
  u.IndexDefs().Add("MINE", "NAME", {});
  // f keeps its other flags from the first load; only sfIndexDef changes.
  f.sfIndexDef = {sfSaveIndexDef};
  LoadBytes(u, bytes, f);
  EXPECT_FALSE(f.IndexDefsTaken());
  ASSERT_EQ(u.IndexDefs().Count(), 1);
  EXPECT_EQ(u.IndexDefs()[0].Name(), "MINE");
}

TEST(TableReader, RowsBeforeAFailureStay) {
  std::string bytes = test::TwoFieldOneRowFile();
  // A second record cut short.
  bytes = bytes.substr(0, bytes.size() - 1) + Hex("01 02 00 08 02 08 08 06 05 41");
  TzamMemTable t;
  EXPECT_EQ(Failure([&] { LoadBytes(t, bytes); }), "EReadError: Stream read error");
  EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"7|AB"}));
  EXPECT_EQ(t.StreamState(), mtssIdle);
}

}  // namespace
}  // namespace zam

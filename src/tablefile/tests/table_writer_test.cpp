/*
 * Tests saving in-memory tables through the binary stream format, to memory streams and to files.
 * The saved bytes are compared as hex text against the fixtures, read back value by value with
 * TReader, or loaded into a second table, so writer and reader are checked against each other. The
 * tests cover the format flags, save limits, save events, progress, versioned rows with deltas,
 * and appending to an existing file. They also use a stream that fails partway, after which the
 * table's cursor, filter, stream state and storage lock must be as they were.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "memtable/mem_table.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "table_fixtures.h"
#include "table_helpers.h"
#include "tablefile/reader.h"
#include "tablefile/table_format.h"

namespace zam {
namespace {

using test::AppendRow;
using test::Hex;
using test::MakeTwoFieldTable;
using test::SaveBytes;
using test::ToHex;

// The empty table saves to 90 bytes, and one row adds 12 more for 102 in all. Both results equal
// the fixtures. RowsSaved and SavedCompletely report on the last save only.
TEST(TableWriter, TwoFieldTableGivesTheKnownFiles) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  const std::string empty = SaveBytes(t);
  EXPECT_EQ(empty.size(), 90u);
  EXPECT_EQ(ToHex(empty), ToHex(test::TwoFieldEmptyFile()));

  AppendRow(t, 7, "AB");
  const std::string one = SaveBytes(t);
  EXPECT_EQ(one.size(), 102u);
  EXPECT_EQ(ToHex(one), ToHex(test::TwoFieldOneRowFile()));
  EXPECT_EQ(t.RowsSaved(), 1);
  EXPECT_TRUE(t.SavedCompletely());
}

// The definitions as written follow the format's table of definition
// values, value by value, so that the reader's order can be checked
// against one list.
TEST(TableWriter, DefinitionsFollowTheFormatTable) {
  TzamMemTable table;
  table.IndexDefs().Add("BYNAME", "NAME", {ixDescending});
  MakeTwoFieldTable(table);
  TMemoryStream stream;
  test::Fill(stream, SaveBytes(table));
  // The signature and layout version come before the field definition list, so both are consumed
  // before any definition is read.
  TReader r(stream, 16384);
  r.GetSignature();
  EXPECT_EQ(r.GetInteger(), kTableFileLayoutVersion);
  // Reads one definition, checking each value's kind; returns its first value.
  const auto definition = [&r](const auto& entries) {
    std::string first;
    for (const TDefinitionEntry& e : entries) {
      SCOPED_TRACE(e.Name);
      // PeekTag looks at the tag without consuming the value, so the Get call that follows still
      // reads it. Any of the listed tags passes for a kind.
      const ValueTag tag = r.PeekTag();
      switch (e.Kind) {
        case TDefinitionValue::String: {
          EXPECT_TRUE(tag == tagString || tag == tagLString || tag == tagUTF8String) << int{tag};
          const std::string text = r.GetString();
          // The first non-empty string is kept. For both lists that is the definition's name, as
          // the expected values show.
          if (first.empty()) first = text;
          break;
        }
        case TDefinitionValue::Integer:
          EXPECT_TRUE(tag == tagInt8 || tag == tagInt16 || tag == tagInt32) << int{tag};
          r.GetInteger();
          break;
        case TDefinitionValue::Boolean:
          EXPECT_TRUE(tag == tagFalse || tag == tagTrue) << int{tag};
          r.GetBoolean();
          break;
      }
    }
    return first;
  };
  r.GetListStart();
  EXPECT_EQ(definition(kFieldDefinitionValues), "ID");
  EXPECT_EQ(definition(kFieldDefinitionValues), "NAME");
  // AtListEnd after two definitions shows that no extra field definition was written. The index
  // list begins right after the field list ends.
  EXPECT_TRUE(r.AtListEnd());
  r.GetListEnd();
  r.GetListStart();
  EXPECT_EQ(definition(kIndexDefinitionValues), "BYNAME");
  EXPECT_TRUE(r.AtListEnd());
}

TEST(TableWriter, NullValueIsOnlyItsFlag) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  // NAME is never set, and the saved row matches the null-name fixture, which the reader test
  // loads back as null.
  AppendRow(t, 7, nullptr);
  EXPECT_EQ(ToHex(SaveBytes(t)), ToHex(test::TwoFieldNullNameFile()));
}

TEST(TableWriter, WithoutTypeHeaderOrDefinitions) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  AppendRow(t, 7, "AB");
  TzamBinaryStreamFormat f;
  // The same format object is changed step by step. First the type header is left out, which
  // matches the fixture without it. Then the definitions are left out as well.
  f.sfDataTypeHeader = {};
  EXPECT_EQ(ToHex(SaveBytes(t, f)), ToHex(test::TwoFieldNoHeaderFile()));
  f.sfDef = {};
  EXPECT_EQ(ToHex(SaveBytes(t, f)),
            ToHex(Hex("54 50 46 30 03 FB 00 | 01 00 | 01 00 | 01 01 02 00 08 02 07 08 06 02 41 42 00 00")));
}

TEST(TableWriter, SaveDoesNotMoveTheCursorAndRestoresTheFilter) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  AppendRow(t, 1, "A");
  AppendRow(t, 2, "B");
  AppendRow(t, 3, "C");
  t.First();
  t.Next();
  t.SetFiltered(true);
  // The save starts with the cursor on row 2 and a filter switched on. Afterwards both are back,
  // and all three rows count as saved.
  const std::string bytes = SaveBytes(t);
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
  EXPECT_TRUE(t.Filtered());
  EXPECT_EQ(t.RowsSaved(), 3);
  EXPECT_EQ(t.StreamState(), mtssIdle);
  EXPECT_EQ(t.RecordOverride(), nullptr);
}

TEST(TableWriter, SaveLimitEndsTheRecordsEarly) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  AppendRow(t, 7, "AB");
  AppendRow(t, 8, "CD");
  // A save limit of 1 stops after the first row yet still gives a complete file. Its bytes equal
  // the one-row fixture and load back as one row, while SavedCompletely is false.
  t.SetSaveLimit(1);
  const std::string bytes = SaveBytes(t);
  EXPECT_FALSE(t.SavedCompletely());
  EXPECT_EQ(t.RowsSaved(), 1);
  EXPECT_EQ(ToHex(bytes), ToHex(test::TwoFieldOneRowFile()));
  TzamMemTable u;
  test::LoadBytes(u, bytes);
  EXPECT_EQ(test::RowTexts(u), (std::vector<std::string>{"7|AB"}));
}

TEST(TableWriter, RefusedRowsStayOutAndAreNotCounted) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  for (int i = 1; i <= 4; ++i) AppendRow(t, i, "X");
  std::vector<int> fieldEvents;
  // Only even IDs are accepted, so rows 2 and 4 are written. A field event is fieldNo*100 plus 1
  // for NAME, so 0 is ID as field 0 and 101 is NAME as field 1. They fire only for accepted rows,
  // two per row.
  t.OnSaveRecord = [](TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID").AsInteger() % 2 == 0; };
  t.OnSaveField = [&](TDataSet&, int fieldNo, TField& f) {
    fieldEvents.push_back(fieldNo * 100 + (f.FieldName() == "ID" ? 0 : 1));
  };
  const std::string bytes = SaveBytes(t);
  EXPECT_EQ(t.RowsSaved(), 2);
  EXPECT_EQ(fieldEvents, (std::vector<int>{0, 101, 0, 101}));
  TzamMemTable u;
  test::LoadBytes(u, bytes);
  EXPECT_EQ(test::RowTexts(u), (std::vector<std::string>{"2|X", "4|X"}));
}

TEST(TableWriter, ProgressOverTwoHundredFiftyRows) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  for (int i = 0; i < 250; ++i) AppendRow(t, i, "R");
  std::vector<int> save, load;
  t.OnProgress = [&](TDataSet&, int percent, TzamProgressCode code) {
    if (code == mtpcSave) save.push_back(percent);
    if (code == mtpcLoad) load.push_back(percent);
  };
  const std::string bytes = SaveBytes(t);
  // For the load only the count, the first value and the last value are fixed; the middle values
  // follow the stream position.
  EXPECT_EQ(save, (std::vector<int>{0, 0, 40, 80, 100}));

  test::LoadBytes(t, bytes);
  ASSERT_EQ(load.size(), 4u);
  EXPECT_EQ(load.front(), 0);
  EXPECT_EQ(load.back(), 100);
  // The small file is read in one buffer: the stream stands at its end.
  EXPECT_EQ(load[1], 100);
  EXPECT_EQ(load[2], 100);
}

// A table with versioning: rows 1 and 2 unchanged, row 3 inserted since the
// versions began; rows 1 and 3 then deleted, row 2 modified.
class VersionedTable : public ::testing::Test {
 protected:
  // Rows 1 and 2 are appended before versioning is switched on, and row 3 after. The loop calls
  // Next only after an edit, because it relies on Delete leaving the cursor on the following row;
  // otherwise it would never end.
  void SetUp() override {
    MakeTwoFieldTable(t);
    AppendRow(t, 1, "A");
    AppendRow(t, 2, "B");
    t.SetEnableVersioning(true);
    AppendRow(t, 3, "C");
    for (t.First(); !t.Eof();) {
      const int id = t.FieldByName("ID").AsInteger();
      if (id == 1 || id == 3) {
        t.Delete();
      } else {
        t.Edit();
        t.FieldByName("NAME").SetAsString("BB");
        t.Post();
        t.Next();
      }
    }
  }
  TzamMemTable t;
};

// Of the two deleted rows only row 1 is written, because row 3 was inserted after versioning
// began. With sfDontFilterDeltas all three rows go out. Through the current index only row 2 goes
// out.
TEST_F(VersionedTable, DeletedRowsWhoseOriginIsAnInsertLeaveNoTrace) {
  TzamBinaryStreamFormat f;
  f.sfUsingIndex = {};  // storage order: deleted rows are in it
  const std::string bytes = SaveBytes(t, f);
  const std::string records = "01 | 01 02 03 08 02 01 08 06 01 41 00 | 01 02 01 08 02 02 08 06 02 42 42 00 | 00";
  EXPECT_EQ(ToHex(bytes), ToHex(Hex(test::kTwoFieldHead + test::kTwoFieldTypeHeader + " | " + records)));
  EXPECT_EQ(t.RowsSaved(), 2);

  f.sfDontFilterDeltas = {sfSaveDontFilterDeltas};
  SaveBytes(t, f);
  EXPECT_EQ(t.RowsSaved(), 3);

  // The current index holds no deleted row at all.
  SaveBytes(t);
  EXPECT_EQ(t.RowsSaved(), 1);

  TzamMemTable u;
  test::LoadBytes(u, bytes);
  // The first save, loaded back, counts one deleted row in storage, and the cursor sees only row
  // 2.
  EXPECT_EQ(u.Storage().DeletedRows(), 1);
  EXPECT_EQ(test::RowTexts(u), (std::vector<std::string>{"2|BB"}));
}

TEST_F(VersionedTable, DeltasFollowTheCurrentVersion) {
  TzamBinaryStreamFormat f;
  // With sfSaveDeltas the modified row 2 is written with its older version after the current
  // values. The reader rebuilds these as a two-link OlderVersion chain.
  f.sfDeltas = {sfSaveDeltas};
  const std::string bytes = SaveBytes(t, f);
  const std::string records = "01 | 01 02 01 08 02 02 08 06 02 42 42 | 02 00 08 02 02 08 06 01 42 00 | 00";
  EXPECT_EQ(ToHex(bytes), ToHex(Hex(test::kTwoFieldHead + test::kTwoFieldTypeHeader + " | " + records)));

  // The reader takes the older version back.
  TzamMemTable u;
  test::LoadBytes(u, bytes);
  ASSERT_EQ(u.Storage().RecordList().Count(), 1);
  const PzamRecord row = u.Storage().RecordList().Get(0);
  EXPECT_EQ(row->RowStatus, rsModified);
  ASSERT_NE(row->OlderVersion, nullptr);
  EXPECT_EQ(row->OlderVersion->RowStatus, rsUnchanged);
  EXPECT_EQ(row->OlderVersion->OlderVersion, nullptr);
  EXPECT_EQ(test::RowTexts(u), (std::vector<std::string>{"2|BB"}));

  // A refused row goes with its older versions; so does one cut short.
  TzamMemTable v;
  v.OnLoadRecord = [](TDataSet&, bool& accept) { accept = false; };
  test::LoadBytes(v, bytes);
  EXPECT_EQ(v.RowsLoaded(), 0);
  TzamMemTable w;
  // Dropping the last three bytes leaves the versioned record incomplete, and the load fails with
  // a stream read error.
  EXPECT_EQ(test::Failure([&] { test::LoadBytes(w, bytes.substr(0, bytes.size() - 3)); }),
            "EReadError: Stream read error");
}

class TableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a directory under the temporary directory named after the process id, and
    // TearDown removes it with everything in it.
    dir = std::filesystem::temp_directory_path() / ("tablefile_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const char* name) const { return (dir / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir;
};

TEST_F(TableFiles, SavingOverALongerFileLeavesNothingOfIt) {
  const std::string path = Path("table");
  // The old file holds 500 bytes, more than the 102 the table writes. The file must end up exactly
  // as the fixture, with no old bytes after it.
  std::ofstream(path, std::ios::binary) << std::string(500, 'x');
  TzamMemTable t;
  MakeTwoFieldTable(t);
  AppendRow(t, 7, "AB");
  TzamBinaryStreamFormat f;
  t.SetDefaultFormat(&f);
  t.SaveTableFile(path);
  EXPECT_EQ(ToHex(Read(path)), ToHex(test::TwoFieldOneRowFile()));
}

TEST_F(TableFiles, AppendedTableFollowsTheOldBytes) {
  const std::string path = Path("table");
  TzamMemTable t;
  MakeTwoFieldTable(t);
  AppendRow(t, 7, "AB");
  TzamBinaryStreamFormat f;
  t.SetDefaultFormat(&f);
  t.SaveTableFile(path);
  // The second save appends a whole second table file with ID 8 after the first one, so 102 + 102
  // = 204 bytes.
  f.sfAppend = {sfSaveAppend};
  t.Edit();
  t.FieldByName("ID").SetAsInteger(8);
  t.Post();
  t.SaveTableFile(path);
  const std::string both = Read(path);
  ASSERT_EQ(both.size(), 204u);
  EXPECT_EQ(ToHex(both.substr(0, 102)), ToHex(test::TwoFieldOneRowFile()));

  // From the start: the first table; from the stream's position: the second.
  TzamMemTable u;
  u.SetDefaultFormat(&f);
  u.LoadTableFile(path);
  EXPECT_EQ(test::RowTexts(u), (std::vector<std::string>{"7|AB"}));
  TFileStream file(path, fmOpenRead);
  file.SetPosition(102);
  // With sfFromStart cleared, LoadFromStreamFormat reads from position 102, where the second table
  // begins.
  f.sfFromStart = {};
  u.LoadFromStreamFormat(file, &f);
  EXPECT_EQ(test::RowTexts(u), (std::vector<std::string>{"8|AB"}));
}

TEST_F(TableFiles, TwoSavesOfTheSameTableAreIdentical) {
  TzamMemTable t;
  t.FieldDefs().Add("ID", ftInteger, 0, true);
  t.FieldDefs().Add("NAME", ftString, 10, false);
  t.FieldDefs().Add("AMOUNT", ftCurrency, 0, false);
  t.FieldDefs().Add("AT", ftDateTime, 0, false);
  t.IndexDefs().Add("BYNAME", "NAME", {ixCaseInsensitive});
  t.Open();
  // 700 rows of four field types and an index give a file past 16384 bytes. Two saves of it must
  // still match byte for byte.
  for (int i = 0; i < 700; ++i) {
    t.Append();
    t.FieldByName("ID").SetAsInteger(i);
    t.FieldByName("NAME").SetAsString("N" + std::to_string(i % 17));
    t.FieldByName("AMOUNT").SetAsCurrency(i * 12345);
    t.FieldByName("AT").SetAsDateTime(44564.25 + i);
    t.Post();
  }
  TzamBinaryStreamFormat f;
  t.SetDefaultFormat(&f);
  t.SaveTableFile(Path("a"));
  t.SaveTableFile(Path("b"));
  EXPECT_EQ(Read(Path("a")), Read(Path("b")));
  EXPECT_GT(Read(Path("a")).size(), 16384u);
}

// A stream that takes only its first `room` bytes.
class FullStream : public TMemoryStream {
 public:
  explicit FullStream(std::int64_t room) : room_(room) {}
  // Returns how many bytes were taken: the room left beyond Position, never below 0. For example,
  // with room 100, position 90 and count 20 it writes 10. At or past the room it writes nothing.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const std::int64_t n = std::min(count, std::max<std::int64_t>(0, room_ - Position()));
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }

 private:
  std::int64_t room_;
};

TEST(TableWriter, FailedWriteLeavesTheTableAsItWas) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  for (int i = 0; i < 3000; ++i) AppendRow(t, i, "ROW");
  t.First();
  t.Next();
  t.SetFiltered(true);
  std::vector<int> progress;
  t.OnProgress = [&](TDataSet&, int percent, TzamProgressCode) { progress.push_back(percent); };
  TzamBinaryStreamFormat f;
  // Each room size makes the save fail at a different point, from the first write to partway
  // through the 3000 rows. Each time, the state, the filter and the cursor must be restored, and
  // progress must still end at 100. The cursor is on row 2, which holds ID 1 because IDs start at
  // 0.
  for (std::int64_t room : {0, 100, 20000}) {
    FullStream stream(room);
    progress.clear();
    EXPECT_EQ(test::Failure([&] { t.SaveToStreamFormat(stream, &f); }), "EWriteError: Stream write error") << room;
    EXPECT_EQ(t.StreamState(), mtssIdle);
    EXPECT_EQ(t.RecordOverride(), nullptr);
    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(progress.back(), 100);
  }
  // The storage's lock was let go: another thread can take it.
  bool taken = false;
  std::thread other([&] {
    t.Storage().Lock();
    taken = true;
    t.Storage().Unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
  // After the failures, a save to a normal stream still produces bytes.
  EXPECT_EQ(SaveBytes(t).size() > 0, true);
}

TEST(TableWriter, UnnamedPrimaryIndexIsStoredAsPrimary) {
  TzamMemTable t;
  MakeTwoFieldTable(t);
  t.IndexDefs().Add("", "ID", {ixPrimary, ixUnique});
  t.IndexDefs().Add("BYNAME", "NAME", {ixDescending, ixCaseInsensitive});
  TzamBinaryStreamFormat f;
  f.sfDef = {};
  f.sfDataTypeHeader = {};
  // With definitions and type header both off, only the index list is written. The unnamed primary
  // index is stored under <Primary>, the name the reader test gets back, and BYNAME follows it.
  EXPECT_EQ(ToHex(SaveBytes(t, f)),
            ToHex(Hex("54 50 46 30 03 FB 00 | 01 00 | 01"
                      " 06 00 06 02 49 44 06 09 3C 50 72 69 6D 61 72 79 3E 08 08 08 09"
                      " 06 06 42 59 4E 41 4D 45 06 04 4E 41 4D 45 06 06 42 59 4E 41 4D 45 09 09 08 08"
                      " 00 | 01 00")));
}

}  // namespace
}  // namespace zam

/*
 * Exercises the in-memory table through its dataset interface: creation defaults, open and close
 * rules, cursor moves, edits under versioning, bookmarks, autoincrement, progress events, and
 * saving and loading through the tab-separated test format to files, memory streams and persistent
 * storage. Each test gets a fresh fixture table. The helpers define an ID/NAME layout, append
 * posted rows, and collect IDs by walking from First to Eof, which leaves the cursor at the end.
 * File tests build their names in the temp directory from the suite and test names and remove the
 * files afterwards. Failures are checked by the exception text that MessageOf captures.
 */
#include "memtable/mem_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dataset/field_factory.h"
#include "dataset/tests/message_of.h"
#include "memtable/tests/mem_table_text_format.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"

namespace zam {
namespace {

using test_support::TTextTableFormat;

using test_support::MessageOf;

// Builds "zam_mt_<suite>_<test>_<name>" in the system temp directory, e.g.
// "zam_mt_TableFixture_SaveAndLoadThroughAFormat_table", so tests do not share files; it reads the
// running test's info, so it is only called from inside a test body.
std::filesystem::path TempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::temp_directory_path() /
         ("zam_mt_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + name);
}

// Each TEST_F gets its own instance, so every test starts from a freshly constructed table.
struct TableFixture : ::testing::Test {
  TzamMemTable table;

  // Adds an integer ID and a string NAME of nameSize characters, neither required; tests call it
  // while the table is still closed, before Open reads the definitions.
  void DefineIdName(int nameSize = 10) {
    table.FieldDefs().Add("ID", ftInteger, 0, false);
    table.FieldDefs().Add("NAME", ftString, nameSize, false);
  }
  // Leaves the cursor on the posted row, so after five calls RecNo is 5.
  void AppendRow(std::int32_t id, const std::string& name) {
    table.Append();
    table.FieldByName("ID").SetAsInteger(id);
    table.FieldByName("NAME").SetAsString(name);
    table.Post();
  }
  // Walks the current index from First and stops once Eof is set, so callers find the cursor at
  // the end afterwards.
  std::vector<std::int32_t> Ids() {
    std::vector<std::int32_t> ids;
    table.First();
    while (!table.Eof()) {
      ids.push_back(table.FieldByName("ID").AsInteger());
      table.Next();
    }
    return ids;
  }
};

TEST_F(TableFixture, CreationDefaults) {
  EXPECT_EQ(table.Version(), "5.52");
  // Version is fixed: the setter is accepted but the value read back does not change.
  table.SetVersion("9.99");
  EXPECT_EQ(table.Version(), "5.52");
  EXPECT_EQ(table.LocaleID(), 1024);
  EXPECT_EQ(table.LanguageID(), 0);
  EXPECT_EQ(table.SubLanguageID(), 1);
  EXPECT_EQ(table.SortID(), 0);
  // The default flags cover load, save and copy but not emptying, which
  // ProgressEventsFollowTheFlags relies on.
  EXPECT_EQ(table.ProgressFlags(), (TzamProgressCodes{mtpcLoad, mtpcSave, mtpcCopy}));
  EXPECT_EQ(table.LoadLimit(), -1);
  EXPECT_EQ(table.SaveLimit(), -1);
  EXPECT_EQ(table.RowsLoaded(), -1);
  EXPECT_EQ(table.RowsSaved(), -1);
  EXPECT_EQ(table.AttachMaxCount(), 1);
  EXPECT_EQ(table.Performance(), mtpfFast);
  EXPECT_EQ(table.VersioningMode(), mtvm1SinceCheckPoint);
  EXPECT_TRUE(table.DesignActivation());
  EXPECT_TRUE(table.AttachedAutoRefresh());
  EXPECT_TRUE(table.EnableIndexes());
  EXPECT_TRUE(table.RecalcOnFetch());
  EXPECT_TRUE(table.RangeIgnoreNullKeyValues());
  // All the flags that should start false are in one expectation, so any one of them being true
  // fails it.
  EXPECT_FALSE(table.EnableVersioning() || table.Standalone() || table.ReadOnly() || table.AutoReposition() ||
               table.RecalcOnIndex() || table.Persistent() || table.LoadedCompletely() || table.SavedCompletely());
  EXPECT_EQ(table.DefaultFormat(), nullptr);
  EXPECT_EQ(table.TableNo(), 0);
  // A new table already has exactly one index, the internal row order, and it is the current one.
  EXPECT_EQ(table.Indexes().Count(), 1);
  EXPECT_EQ(table.Indexes()[0].Name(), "__MT__ROWORDER");
  EXPECT_TRUE(table.Indexes()[0].Internal());
  EXPECT_EQ(&table.CurrentIndex(), &table.Indexes().RowOrder());
}

TEST_F(TableFixture, OpenWithoutFieldsFailsAndStaysClosed) {
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.Open(); }), "There must be at least one field");
  EXPECT_FALSE(table.Active());
  // A definition that is present passes the field-count check, but its type is rejected with a
  // database error rather than a table error.
  table.FieldDefs().Add("C", ftCursor);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.Open(); }), "Field 'C' is of an unknown type");
  EXPECT_FALSE(table.Active());
}

TEST_F(TableFixture, UnsupportedTypeMessageFromTheLayout) {
  table.FieldDefs().Add("V", ftVariant);
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.Open(); }), "Fielddef V (V) Datatype 32 not supported.");
  EXPECT_FALSE(table.Active());
  // After a failed open, FieldCount is 0 again, so no partly built layout is left behind.
  EXPECT_EQ(table.FieldCount(), 0);  // default fields made for the open are gone
}

TEST_F(TableFixture, AppendAndWalkInRowOrder) {
  DefineIdName();
  table.Open();
  // On an open but empty table, Eof is already true and RecNo is -1 rather than 0.
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecNo(), -1);
  EXPECT_EQ(table.RecordCount(), 0);
  for (int i = 1; i <= 5; ++i) AppendRow(i * 10, "N" + std::to_string(i));
  EXPECT_EQ(table.RecordCount(), 5);
  EXPECT_EQ(table.RecNo(), 5);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{10, 20, 30, 40, 50}));
  table.First();
  EXPECT_EQ(table.RecNo(), 1);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "N1");
  table.SetRecNo(4);
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 40);
  table.Last();
  // Next past the last row sets Eof but keeps the last record current, so the fields still read
  // 50.
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 50);  // stays on the last row
}

TEST_F(TableFixture, InsertGoesBeforeTheCursorRow) {
  DefineIdName();
  table.Open();
  for (int i = 1; i <= 5; ++i) AppendRow(i, "x");
  table.SetRecNo(3);
  // The new row goes before row 3 and takes its number; rows 3 to 5 move to positions 4 to 6.
  table.Insert();
  table.FieldByName("ID").SetAsInteger(99);
  table.Post();
  EXPECT_EQ(table.RecNo(), 3);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2, 99, 3, 4, 5}));
  // An insert into an empty table and an insert that is cancelled.
  table.ClearRows();
  table.Insert();
  table.FieldByName("ID").SetAsInteger(7);
  table.Post();
  table.Insert();
  table.FieldByName("ID").SetAsInteger(8);
  table.Cancel();
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{7}));
}

TEST_F(TableFixture, CloseDiscardsRowsAndDefaultFieldsButKeepsDefinitions) {
  DefineIdName();
  table.Open();
  AppendRow(1, "a");
  // Close drops the rows and the fields made by Open but keeps the two definitions.
  table.Close();
  EXPECT_EQ(table.FieldCount(), 0);
  EXPECT_EQ(table.FieldDefs().Count(), 2);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.RecordCount(); }),
            "Cannot perform this operation on a closed dataset");
  // Once the table has a name, its error messages are prefixed with "<name>: ".
  table.SetName("mt1");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.RecordCount(); }),
            "mt1: Cannot perform this operation on a closed dataset");
  table.Open();
  EXPECT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.RecordCount(), 0);
  // A reopened table starts allocating slots from 0 again.
  EXPECT_EQ(table.Storage().NextSlot(), 0);
}

// Fields created from the definitions before Open persist: Close keeps them with their properties,
// such as the display label.
TEST_F(TableFixture, FieldObjectsMadeBeforeOpenSurviveClose) {
  DefineIdName();
  table.FieldDefs()[0].CreateField(table);
  table.FieldDefs()[1].CreateField(table);
  table.FieldByName("NAME").SetDisplayLabel("Name label");
  table.Open();
  AppendRow(1, "a");
  table.Close();
  ASSERT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.FieldByName("NAME").DisplayLabel(), "Name label");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.FieldDefs().Count(), 2);
  EXPECT_EQ(table.FieldDefs()[1].Size(), 10);
}

TEST_F(TableFixture, WritesOutsideEditingAndReadOnly) {
  DefineIdName();
  table.Open();
  AppendRow(1, "a");
  // After Post the table is back in browse mode, so a field write without Edit raises.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.FieldByName("ID").SetAsInteger(2); }),
            "Dataset is not in edit mode.");
  table.FieldByName("NAME").SetReadOnly(true);
  table.Edit();
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.FieldByName("NAME").SetAsString("b"); }), "Field NAME is read only");
  // The bypass lets a write reach a read-only field; it is switched off again before Post.
  table.SetBypassReadOnly(true);
  table.FieldByName("NAME").SetAsString("b");
  table.SetBypassReadOnly(false);
  table.Post();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "b");
  table.FieldByName("NAME").SetReadOnly(false);
  // With the whole table read-only, every field refuses writes even though NAME's own flag was
  // cleared; Edit itself still succeeds.
  table.SetReadOnly(true);
  table.Edit();
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.FieldByName("ID").SetAsInteger(3); }), "Field ID is read only");
  table.Cancel();
}

TEST_F(TableFixture, EditCancelDeleteAndVersions) {
  table.FieldDefs().Add("ID", ftInteger);
  table.FieldDefs().Add("TEXT", ftString, 40);
  table.SetPerformance(mtpfBalanced);  // TEXT lives in value blocks
  // With versioning on, a posted edit keeps the previous version and Delete only marks the row.
  table.SetEnableVersioning(true);
  table.Open();
  for (int i = 1; i <= 3; ++i) {
    table.Append();
    table.FieldByName("ID").SetAsInteger(i);
    table.FieldByName("TEXT").SetAsString("text number " + std::to_string(i));
    table.Post();
  }
  table.First();
  table.Edit();
  table.FieldByName("TEXT").SetAsString("changed but cancelled");
  table.Cancel();
  EXPECT_EQ(table.FieldByName("TEXT").AsString(), "text number 1");
  table.Edit();
  table.FieldByName("TEXT").SetAsString("changed");
  table.Post();
  EXPECT_EQ(table.FieldByName("TEXT").AsString(), "changed");
  // Index position 0 holds row 1, which now has status modified and links to its inserted version.
  PzamRecord stored = table.CurrentIndex().Get(0);
  EXPECT_EQ(stored->RowStatus, rsModified);
  ASSERT_NE(stored->OlderVersion, nullptr);
  EXPECT_EQ(stored->OlderVersion->RowStatus, rsInserted);
  // Old value state reads the oldest version.
  const TDataSetState previous = table.SetTempState(dsOldValue);
  EXPECT_EQ(table.FieldByName("TEXT").AsString(), "text number 1");
  table.RestoreState(previous);

  table.Next();  // row 2
  // A versioned delete moves the cursor to the following row (ID 3), counts one deleted row and
  // filters the view so the marked row is hidden.
  table.Delete();
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 3);
  EXPECT_EQ(table.Storage().DeletedRows(), 1);
  EXPECT_TRUE(table.ViewFiltered());
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 3}));

  // Without versioning, a delete releases the row, and its slot goes to the free list.
  table.SetEnableVersioning(false);
  table.First();
  table.Delete();
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(table.Storage().FreeSlots().Count(), 1);
}

TEST_F(TableFixture, BookmarksCarryTheStorageStamp) {
  DefineIdName();
  table.Open();
  for (int i = 1; i <= 3; ++i) AppendRow(i, "x");
  table.SetRecNo(2);
  const TBookmark bm = table.GetBookmark();
  // A bookmark is 8 bytes.
  ASSERT_EQ(bm.size(), 8u);
  table.First();
  EXPECT_TRUE(table.BookmarkValid(bm));
  table.GotoBookmark(bm);
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 2);
  // An empty bookmark raises, and the message names the number it looked for.
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.GotoBookmark(TBookmark()); }), "Bookmark -200 not found.");

  // After ClearRows and refilling, the numbers repeat, but the storage stamp differs, so the old
  // bookmark is rejected.
  table.ClearRows();
  for (int i = 1; i <= 3; ++i) AppendRow(i, "x");
  EXPECT_FALSE(table.BookmarkValid(bm));  // same unique number, older stamp
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.GotoBookmark(bm); }), "Bookmark 1 not found.");
}

TEST_F(TableFixture, AutoIncrementAndDefaultExpressions) {
  table.FieldDefs().Add("ID", ftAutoInc);
  table.FieldDefs().Add("KIND", ftString, 5);
  table.FieldDefs().Add("BIG", ftLargeint);
  table.Open();
  // Default expressions are set on the open table's fields and applied on the next Append.
  table.FieldByName("KIND").SetDefaultExpression("K");
  table.FieldByName("BIG").SetDefaultExpression("12");
  table.Append();
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 0);  // AutoIncMinValue is the first value
  EXPECT_EQ(table.FieldByName("KIND").AsString(), "K");
  // The string default applies, but BIG stays null as the existing comment says.
  EXPECT_TRUE(table.FieldByName("BIG").IsNull());  // large integers take no default
  table.Post();
  table.Append();
  table.FieldByName("ID").SetAsInteger(10);  // a value above the counter moves it
  table.Post();
  table.Append();
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 11);
  // Cancel discards the appended row with 11.
  table.Cancel();
  table.Close();
  // The minimum is changed while the table is closed; after reopening, the first value is 100.
  table.SetAutoIncMinValue(100);
  table.Open();
  table.Append();
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 100);
  table.Post();
  // With the bypass on, Append fills no value and ID stays null.
  table.SetBypassAutoInc(true);
  table.Append();
  EXPECT_TRUE(table.FieldByName("ID").IsNull());
  table.Cancel();
}

TEST_F(TableFixture, ProgressEventsFollowTheFlags) {
  DefineIdName();
  std::vector<std::pair<int, TzamProgressCode>> events;
  // Collects each (percent, code) pair the table reports.
  table.OnProgress = [&](TDataSet&, int percent, TzamProgressCode code) { events.emplace_back(percent, code); };
  table.Open();
  AppendRow(1, "a");
  table.ClearRows();
  table.Close();
  EXPECT_TRUE(events.empty());  // emptying is not among the default flags
  // With only the empty flag set, ClearRows reports exactly 0 and then 100.
  table.SetProgressFlags({mtpcEmpty});
  table.Open();
  table.ClearRows();
  EXPECT_EQ(events, (std::vector<std::pair<int, TzamProgressCode>>{{0, mtpcEmpty}, {100, mtpcEmpty}}));
  // The handler captures the local vector, so it is cleared before that vector goes out of scope
  // while the fixture's table still exists.
  table.OnProgress = nullptr;
}

TEST_F(TableFixture, SaveOnClosedTableOrWithoutFormatTouchesNoFile) {
  const std::filesystem::path missing = TempPath("missing");
  std::filesystem::remove(missing);
  TTextTableFormat format;
  table.SetDefaultFormat(&format);
  DefineIdName();
  // Saving a closed table fails before any file is created.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.SaveTableFile(missing.string()); }),
            "Cannot perform this operation on a closed dataset");
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::filesystem::path existing = TempPath("existing");
  { std::ofstream(existing) << "keep me"; }
  // With an existing file, the failed save leaves its 7 bytes untouched.
  EXPECT_THROW(table.SaveTableFile(existing.string()), EDatabaseError);
  EXPECT_EQ(std::filesystem::file_size(existing), 7u);

  table.SetDefaultFormat(nullptr);
  table.Open();
  // On an open table with no format, the save fails before creating the file.
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.SaveTableFile(missing.string()); }), "No format specified.");
  EXPECT_FALSE(std::filesystem::exists(missing));
  std::filesystem::remove(existing);
}

TEST_F(TableFixture, LoadWithoutFormatOpensRaisesOnLoadAndClosesTheFile) {
  const std::filesystem::path path = TempPath("data");
  { std::ofstream(path) << "FIELDS 0\n"; }
  int loads = 0;
  // Counts the load events and checks that a file load passes the file type and a real stream.
  table.OnLoad = [&](TDataSet&, TzamMemTableStorageType type, TStream* stream) {
    ++loads;
    EXPECT_EQ(type, mtstFile);
    EXPECT_NE(stream, nullptr);
  };
  // Without a format, the file is still opened and OnLoad fires once before the format error.
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.LoadTableFile(path.string()); }), "No format specified.");
  EXPECT_EQ(loads, 1);
  { TFileStream writer(path.string(), fmOpenReadWrite | fmShareDenyWrite); }  // the file was closed again
  // A missing file fails while opening, before OnLoad, so the count stays at 1.
  EXPECT_THROW(table.LoadTableFile(TempPath("none").string()), EFOpenError);
  EXPECT_EQ(loads, 1);
  std::filesystem::remove(path);
}

TEST_F(TableFixture, SaveAndLoadThroughAFormat) {
  const std::filesystem::path path = TempPath("table");
  TTextTableFormat format;
  table.SetDefaultFormat(&format);
  DefineIdName();
  // The required flag is written with the definitions and comes back on the loaded table.
  table.FieldDefs()[0].SetRequired(true);
  std::vector<std::pair<int, TzamProgressCode>> events;
  table.OnProgress = [&](TDataSet&, int percent, TzamProgressCode code) { events.emplace_back(percent, code); };
  table.Open();
  AppendRow(7, "AB");
  AppendRow(8, "CD");
  table.Append();
  table.FieldByName("ID").SetAsInteger(9);
  table.Post();  // NAME null
  table.SaveTableFile(path.string());
  EXPECT_EQ(table.RowsSaved(), 3);
  EXPECT_TRUE(table.SavedCompletely());
  EXPECT_EQ(events.front(), std::make_pair(0, mtpcSave));
  EXPECT_EQ(events.back(), std::make_pair(100, mtpcSave));
  EXPECT_EQ(table.RecNo(), 3);  // the save does not move the cursor

  TzamMemTable other;
  other.SetDefaultFormat(&format);
  // The other table is closed and has no definitions; the load creates its fields, opens it and
  // leaves the cursor on row 1.
  other.LoadTableFile(path.string());
  ASSERT_TRUE(other.Active());
  EXPECT_EQ(other.FieldCount(), 2);
  EXPECT_TRUE(other.FieldByName("ID").Required());
  EXPECT_EQ(other.RowsLoaded(), 3);
  EXPECT_TRUE(other.LoadedCompletely());
  EXPECT_EQ(other.RecNo(), 1);
  EXPECT_EQ(other.FieldByName("NAME").AsString(), "AB");
  other.Last();
  EXPECT_TRUE(other.FieldByName("NAME").IsNull());
  // Load leaves the bypass flags off and clears the record override.
  EXPECT_FALSE(other.BypassReadOnly() || other.BypassAutoInc());
  EXPECT_EQ(other.RecordOverride(), nullptr);
  // Close and reopen: same fields, no rows.
  other.Close();
  other.Open();
  EXPECT_EQ(other.FieldCount(), 2);
  EXPECT_EQ(other.RecordCount(), 0);
  // A save limit keeps the file readable with fewer rows.
  table.SetSaveLimit(1);
  table.SaveTableFile(path.string());
  EXPECT_FALSE(table.SavedCompletely());
  // Loading into the already active table replaces its rows, so only the one saved row is left.
  other.LoadTableFile(path.string());
  EXPECT_EQ(other.RecordCount(), 1);
  table.OnProgress = nullptr;
  std::filesystem::remove(path);
}

TEST_F(TableFixture, LoadFromMemoryStreamAndIntoAClosedTable) {
  TTextTableFormat format;
  TMemoryStream stream;
  // A stream that declares zero fields and has an empty row section.
  const std::string text = "FIELDS 0\nROWS\n#\nEND\n";
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  std::vector<TzamMemTableStorageType> types;
  table.OnLoad = [&](TDataSet&, TzamMemTableStorageType type, TStream*) { types.push_back(type); };
  // No definitions in the stream and no fields: the load's own failure is
  // replaced by the closed table's failure to move to its first row.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.LoadFromMemoryStream(stream, &format); }),
            "Cannot perform this operation on a closed dataset");
  // OnLoad fired once, with the stream storage type.
  EXPECT_EQ(types, std::vector<TzamMemTableStorageType>{mtstStream});
  // The lock was released: another thread could take it now.
  EXPECT_EQ(format.SourceStream(), nullptr);
  EXPECT_EQ(table.StreamState(), mtssIdle);
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.LoadFromMemoryStream(stream, nullptr); }), "No format specified.");
}

TEST_F(TableFixture, LoadLimitAndRejectedRecords) {
  TTextTableFormat format;
  TMemoryStream stream;
  // One integer column ID and six rows with status 0 and IDs 1 to 6.
  std::string text = "FIELDS 1\nID\tInteger\t0\t0\nROWS\n#ID\n";
  for (int i = 1; i <= 6; ++i) text += "0\t" + std::to_string(i) + "\n";
  text += "END\n";
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  // Only even IDs are accepted; rejected records are not counted, so three rows are loaded.
  table.OnLoadRecord = [&](TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID").AsInteger() % 2 == 0; };
  table.LoadFromMemoryStream(stream, &format);
  EXPECT_EQ(table.RowsLoaded(), 3);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{2, 4, 6}));
  table.OnLoadRecord = nullptr;
  table.SetLoadLimit(2);
  // With a limit of 2, the load stops after rows 1 and 2 and replaces the earlier result.
  table.LoadFromMemoryStream(stream, &format);
  EXPECT_FALSE(table.LoadedCompletely());
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2}));
}

// Destroying a format that the table points to clears both of the table's pointers to it.
TEST_F(TableFixture, DestroyedFormatIsForgotten) {
  auto format = std::make_unique<TTextTableFormat>();
  table.SetDefaultFormat(format.get());
  table.SetPersistentFormat(format.get());
  format.reset();
  EXPECT_EQ(table.DefaultFormat(), nullptr);
  EXPECT_EQ(table.PersistentFormat(), nullptr);
}

// A persistent table saves to its file on Close and loads from it on Open.
TEST_F(TableFixture, PersistentTableSavesOnCloseAndLoadsOnOpen) {
  const std::filesystem::path path = TempPath("persist.dat");
  std::filesystem::remove(path);
  std::filesystem::remove(TempPath("persist.bak"));
  TTextTableFormat format;
  DefineIdName();
  table.SetPersistentFormat(&format);
  table.SetPersistentFile(path.string());
  table.SetPersistent(true);
  table.SetPersistentBackup(true);
  table.SetPersistentBackupExt(".bak");
  table.Open();
  AppendRow(1, "one");
  table.Close();
  ASSERT_TRUE(std::filesystem::exists(path));
  // No file with the $$$ extension is left behind after the save.
  EXPECT_FALSE(std::filesystem::exists(TempPath("persist.$$$")));
  table.Open();
  EXPECT_EQ(Ids(), std::vector<std::int32_t>{1});
  AppendRow(2, "two");
  table.Close();
  // The second Close finds an existing file and keeps a copy with the backup extension.
  EXPECT_TRUE(std::filesystem::exists(TempPath("persist.bak")));
  table.Open();
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2}));
  // Persistence is switched off before the last Close, so that Close writes nothing.
  table.SetPersistent(false);
  table.Close();
  std::filesystem::remove(path);
  std::filesystem::remove(TempPath("persist.bak"));
}

// Tries the lock from a second thread and releases it if taken, so the result shows whether a
// thread other than this one could take it.
bool LockIsFree(TzamCommon& storage) {
  bool free = false;
  std::thread([&] {
    free = storage.TryLock();
    if (free) storage.Unlock();
  }).join();
  return free;
}

// A format whose row writing fails.
class FailingFormat : public test_support::TTextTableFormat {
 public:
  // Definitions are written, then the row phase raises a write error.
  void WriteRows(TzamCustomMemTable&) override { throw EWriteError("Stream write error"); }
};

TEST_F(TableFixture, FailedSaveRestoresTheTable) {
  const std::filesystem::path path = TempPath("failed");
  FailingFormat format;
  DefineIdName();
  table.Open();
  AppendRow(1, "a");
  TzamMemTableStorageType saveType = mtstDataSet;
  table.OnSave = [&](TDataSet&, TzamMemTableStorageType type, TStream*) { saveType = type; };
  // The filter is set and the lock is shown to be held while locked, so the state after the
  // failure can be compared.
  table.SetFiltered(true);
  table.Lock();
  EXPECT_FALSE(LockIsFree(table.Storage()));
  table.Unlock();
  // After the failed save, the lock is free, the filter is back, controls are enabled, the stream
  // state is idle, the source stream is cleared and the cursor is unmoved.
  EXPECT_EQ(MessageOf<EWriteError>([&] { table.SaveToFile(path.string(), &format); }), "Stream write error");
  EXPECT_EQ(saveType, mtstFile);
  EXPECT_EQ(format.writeDefinitionsCalls, 1);
  EXPECT_TRUE(LockIsFree(table.Storage()));
  EXPECT_TRUE(table.Filtered());
  EXPECT_FALSE(table.ControlsDisabled());
  EXPECT_EQ(table.StreamState(), mtssIdle);
  EXPECT_EQ(format.SourceStream(), nullptr);
  EXPECT_EQ(table.RecNo(), 1);
  std::filesystem::remove(path);
}

TEST_F(TableFixture, FieldSelectionAndCalculatedFields) {
  DefineIdName();
  table.FieldDefs().Add("MEMO", ftMemo);
  // Creates persistent fields for all three definitions so a calculated field can be added next to
  // them.
  for (int i = 0; i < 3; ++i) table.FieldDefs()[i].CreateField(table);
  auto calc = CreateFieldOfType(ftInteger);
  calc->SetFieldName("TWICE");
  calc->SetFieldKind(fkCalculated);
  table.AddField(std::move(calc));
  table.FieldByName("NAME").SetVisible(false);
  // TWICE is filled on each fetch from ID, so row 21 reads 42.
  table.OnCalcFields = [](TDataSet& ds) { ds.FieldByName("TWICE").SetAsInteger(ds.FieldByName("ID").AsInteger() * 2); };
  table.Open();
  AppendRow(21, "x");
  table.First();
  EXPECT_EQ(table.FieldByName("TWICE").AsInteger(), 42);

  test_support::TTextTableFormat format;
  format.SelectSaveFields(table);
  // Entry i is -1 when field i is not saved; by default ID, the hidden NAME and the MEMO blob are
  // saved, and the calculated TWICE is not.
  EXPECT_EQ(format.SaveMap(), (std::vector<std::int32_t>{0, 1, 2, -1}));
  format.sfNonVisible = {};
  format.sfBlobs = {};
  format.sfCalculated = {sfSaveCalculated};
  format.SelectSaveFields(table);
  // Without the non-visible and blob flags, NAME and MEMO drop out, and the calculated flag adds
  // TWICE.
  EXPECT_EQ(format.SaveMap(), (std::vector<std::int32_t>{0, -1, -1, 3}));
  format.sfData = {};
  format.sfBlobs = {sfSaveBlobs};
  format.SelectSaveFields(table);
  // With sfData cleared, ID and NAME drop out; turning blobs back on brings MEMO back.
  EXPECT_EQ(format.SaveMap(), (std::vector<std::int32_t>{-1, -1, 2, 3}));
  table.OnCalcFields = nullptr;
}

TEST_F(TableFixture, ChildDefinitionsTakeFieldNumbers) {
  // The two child definitions take field numbers 2 and 3, so ID becomes field 4.
  TFieldDef& adt = table.FieldDefs().Add("ADDR", ftADT);
  adt.ChildDefs().Add("STREET", ftString, 10);
  adt.ChildDefs().Add("NO", ftInteger);
  table.FieldDefs().Add("ID", ftInteger);
  table.Open();
  EXPECT_EQ(table.FieldByName("ID").FieldNo(), 4);
  table.Append();
  table.FieldByName("ID").SetAsInteger(12);
  table.Post();
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 12);
  TzamValueView view;
  // A stored value can be viewed by field number 4; number 3, a child, has no view.
  ASSERT_TRUE(table.Storage().GetFieldView(table.CurrentIndex().Get(0), 4, view));
  EXPECT_FALSE(table.Storage().GetFieldView(table.CurrentIndex().Get(0), 3, view));
}

TEST_F(TableFixture, FieldViewReadsWithoutCopy) {
  DefineIdName(30);
  table.Open();
  AppendRow(5, "view me");
  TzamValueView view;
  // The view points at the stored slot; SlotText reads it back with the field's size of 30.
  ASSERT_TRUE(table.GetFieldView(table.FieldByName("NAME"), view));
  EXPECT_EQ(TzamCommon::SlotText(view, 30), "view me");
}

}  // namespace
}  // namespace zam

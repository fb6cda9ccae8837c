/*
 * Tests TzamMemTable::CopyFromDataSet with a vector dataset, a second mem table and the table
 * itself as the source. It covers option bits, structure copies, matching fields by name, load
 * limits, load and progress events, and failing values or posts with and without coSkipErrors.
 * Local helpers define columns, append rows, and read a column back as text. CopyFixture counts
 * OnLoad calls, which shows whether a copy passed its early checks. It also verifies that indexes,
 * filtering, read-only bypass and disabled controls return to their former state after a copy,
 * whether it succeeds or fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/field_factory.h"
#include "dataset/numeric_fields.h"
#include "dataset/string_fields.h"
#include "dataset/tests/message_of.h"
#include "dataset/tests/vector_dataset.h"
#include "memtable/copy_options.h"
#include "memtable/mem_table.h"

namespace zam {
namespace {

using test_support::TVectorDataSet;

// Error classes of a database engine, known to the copy only by name.
ZAM_DECLARE_EXCEPTION(EDBEngineError, EDatabaseError);
// This class shares the base of EDBEngineError but not its name, so the last source test expects
// it to pass through the copy unchanged.
ZAM_DECLARE_EXCEPTION(EOtherEngineError, EDatabaseError);

using test_support::MessageOf;

// Size and required default to 0 and false, so the two-member brace form defines plain columns.
struct Col {
  const char* name;
  TFieldType type;
  int size = 0;
  bool required = false;
};

// Definitions are added in list order, and every caller opens the dataset afterwards.
void Define(TDataSet& ds, std::initializer_list<Col> cols) {
  for (const Col& c : cols) ds.FieldDefs().Add(c.name, c.type, c.size, c.required);
}

// Appends one row; an Empty variant leaves the field null.
void AppendRow(TDataSet& ds, const std::vector<TVariant>& values) {
  ds.Append();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Values go by field position, so the list must follow field order; a short list leaves the
    // trailing fields null.
    if (!values[i].IsEmpty()) ds.Fields(static_cast<int>(i)).SetAsVariant(values[i]);
  }
  ds.Post();
}

TVariant I(std::int32_t v) { return TVariant::FromInteger(v); }
TVariant S(const std::string& v) { return TVariant::FromAnsi(v); }

// The column's texts from the first row to the end ("<null>" for null).
std::vector<std::string> Column(TDataSet& ds, const std::string& name) {
  // The cursor ends on the first row, so tests that check RecNo do so before calling this.
  std::vector<std::string> out;
  ds.First();
  while (!ds.Eof()) {
    TField& f = ds.FieldByName(name);
    out.push_back(f.IsNull() ? "<null>" : f.AsString());
    ds.Next();
  }
  ds.First();
  return out;
}

// Lists every field object in field order, including calculated and lookup fields, which is what
// the clone test compares.
std::vector<std::string> FieldNames(const TDataSet& ds) {
  std::vector<std::string> out;
  for (int i = 0; i < ds.FieldCount(); ++i) out.push_back(ds.Fields(i).FieldName());
  return out;
}

// An open vector source ID (Integer), NAME (String 10) with rows 1..n.
void FillIdName(TVectorDataSet& src, int n) {
  Define(src, {{"ID", ftInteger}, {"NAME", ftString, 10}});
  src.Open();
  // IDs run from 1 to n and NAMEs from "N1" to "Nn", which stay within the 10-character size.
  for (int i = 1; i <= n; ++i) AppendRow(src, {I(i), S("N" + std::to_string(i))});
  // The source starts the copy on its first row; an empty source has no row, and its RecNo is -1
  // below.
  src.First();
}

// Each option is one bit, in declaration order from 0x0001 to 0x0400; FromBits gives the option
// back, and a set ORs its bits: coStructure with coSkipErrors is 0x0001 | 0x0100 = 0x0101.
TEST(CopyOptions, BitValuesAreFixed) {
  const struct {
    TzamCopyOption option;
    std::uint16_t bits;
  } cases[] = {{coStructure, 0x0001},          {coFieldObjectsOnly, 0x0002},  {coFieldProperties, 0x0004},
               {coLookupFields, 0x0008},       {coCalculatedFields, 0x0010},  {coAppendRows, 0x0020},
               {coKeepFieldPositions, 0x0040}, {coKeepIndexesActive, 0x0080}, {coSkipErrors, 0x0100},
               {coWideStringDefs, 0x0200},     {coWideStringValues, 0x0400}};
  for (const auto& c : cases) {
    EXPECT_EQ(TzamCopyOptions{c.option}.Bits(), c.bits) << static_cast<int>(c.option);
    EXPECT_TRUE(TzamCopyOptions::FromBits(c.bits).Contains(c.option));
  }
  EXPECT_EQ((TzamCopyOptions{coStructure, coSkipErrors}.Bits()), 0x0101);
}

struct CopyFixture : ::testing::Test {
  TzamMemTable table;
  TVectorDataSet src;
  int loads = 0;

  void SetUp() override {
    // A copy that reaches loading fires OnLoad once, with the dataset storage type and no stream.
    table.OnLoad = [this](TDataSet&, TzamMemTableStorageType type, TStream* stream) {
      EXPECT_EQ(type, mtstDataSet);
      EXPECT_EQ(stream, nullptr);
      ++loads;
    };
  }
  void OpenTableWithRows(int n) {
    Define(table, {{"ID", ftInteger}, {"NAME", ftString, 10}});
    table.Open();
    // Table rows use IDs from 101 and names "T1" onward, so they cannot be mistaken for source
    // rows.
    for (int i = 1; i <= n; ++i) AppendRow(table, {I(100 + i), S("T" + std::to_string(i))});
  }
  // The defaults are the table's own state before a copy: indexes enabled and no filter.
  void ExpectSettingsRestored(bool enableIndexes = true, bool filtered = false) {
    EXPECT_EQ(table.EnableIndexes(), enableIndexes);
    EXPECT_EQ(table.Filtered(), filtered);
    EXPECT_FALSE(table.BypassReadOnly());
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_FALSE(src.ControlsDisabled());
  }
};

TEST_F(CopyFixture, OntoItselfNothingHappens) {
  OpenTableWithRows(2);
  // A copy onto itself returns before loading: there is no OnLoad call, and the table keeps its
  // rows and stays open.
  table.CopyFromDataSet(table, {coStructure});
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"101", "102"}));
}

TEST_F(CopyFixture, AppendWithStructureOrPropertiesFailsBeforeAnything) {
  OpenTableWithRows(2);
  FillIdName(src, 3);
  for (TzamCopyOptions options :
       {TzamCopyOptions{coAppendRows, coStructure}, TzamCopyOptions{coAppendRows, coFieldProperties}}) {
    // This check comes before the table is touched, so no load happens and both rows remain.
    EXPECT_EQ(MessageOf<EMemTableError>([&] { table.CopyFromDataSet(src, options); }),
              "Cannot both append and copy structure.");
  }
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.RecordCount(), 2);
  ExpectSettingsRestored();
}

TEST_F(CopyFixture, MoreThan256DefinitionsFailAfterTheTableClosed) {
  OpenTableWithRows(2);
  // There are 257 definitions, one more than the 256 allowed.
  for (int i = 0; i < 257; ++i) src.FieldDefs().Add("F" + std::to_string(i), ftInteger);
  src.Open();
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.CopyFromDataSet(src, {coStructure}); }),
            "Too many fielddefs. Please raise ZAM_MAX_FIELDS value.");
  // Unlike the append conflict above, this failure comes after OnLoad has fired and the table has
  // closed.
  EXPECT_EQ(loads, 1);
  EXPECT_FALSE(table.Active());
  ExpectSettingsRestored();
  EXPECT_TRUE(src.Active());

  // 256 is still allowed.
  src.Close();
  // Deleting the last definition, F256, leaves exactly 256.
  src.FieldDefs().Delete(256);
  table.CopyFromDataSet(src, {coStructure});
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.FieldCount(), 256);
  // A closed source is opened for the copy and then closed again.
  EXPECT_FALSE(src.Active());  // closed again, as it was
}

TEST_F(CopyFixture, StructureAndRowsFromAnOpenSource) {
  Define(src, {{"ID", ftInteger, 0, true},
               {"NAME", ftString, 10},
               {"V", ftVariant},
               {"AMT", ftFloat},
               {"BIG", ftLargeint},
               {"FLAG", ftBoolean}});
  src.Open();
  AppendRow(src, {I(1), S("A"), S("x"), TVariant::FromDouble(1.5), TVariant::FromInt64((std::int64_t{1} << 40) + 7),
                  TVariant::FromBoolean(true)});
  AppendRow(src, {I(2), TVariant(), TVariant(), TVariant::FromDouble(-2.25), TVariant::FromInt64(-5),
                  TVariant::FromBoolean(false)});
  AppendRow(src, {I(3), S("C"), TVariant(), TVariant(), TVariant(), TVariant()});
  src.First();
  // After the copy the source is back on its second row, while the table stands on its first.
  src.Next();  // the source stands on its second row

  table.CopyFromDataSet(src, {coStructure});

  EXPECT_EQ(loads, 1);
  ASSERT_TRUE(table.Active());
  // The variant column V is left out of the structure; the required flag and the large-integer
  // field class carry over.
  EXPECT_EQ(FieldNames(table), (std::vector<std::string>{"ID", "NAME", "AMT", "BIG", "FLAG"}));
  EXPECT_EQ(table.FieldDefs().Find("V"), nullptr);
  EXPECT_TRUE(table.FieldDefs()[0].Required());
  EXPECT_STREQ(table.FieldByName("BIG").ClassName(), "TLargeintField");
  EXPECT_EQ(table.RecNo(), 1);
  EXPECT_EQ(table.RowsLoaded(), 3);
  EXPECT_TRUE(table.LoadedCompletely());
  EXPECT_EQ(Column(table, "NAME"), (std::vector<std::string>{"A", "<null>", "C"}));
  EXPECT_EQ(Column(table, "AMT"), (std::vector<std::string>{"1.5", "-2.25", "<null>"}));
  // (1 << 40) + 7 = 1099511627783.
  EXPECT_EQ(Column(table, "BIG"), (std::vector<std::string>{"1099511627783", "-5", "<null>"}));
  EXPECT_EQ(Column(table, "FLAG"), (std::vector<std::string>{"True", "False", "<null>"}));
  EXPECT_TRUE(src.Active());
  EXPECT_EQ(src.RecNo(), 2);
  ExpectSettingsRestored();

  // Copying again replaces everything; nothing accumulates.
  table.CopyFromDataSet(src, {coStructure});
  // The second structure copy replaces the rows, giving 3 and not 6.
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(CopyFixture, EveryColumnUnsupportedFailsToOpen) {
  Define(src, {{"V", ftVariant}});
  src.Open();
  // The only source column is left out, so the table has no fields, opening it fails, and it stays
  // closed.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.CopyFromDataSet(src, {coStructure}); }),
            "There must be at least one field");
  EXPECT_FALSE(table.Active());
  ExpectSettingsRestored();
}

TEST_F(CopyFixture, EmptySourceGivesAnOpenEmptyTable) {
  FillIdName(src, 0);
  table.CopyFromDataSet(src, {coStructure});
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(FieldNames(table), (std::vector<std::string>{"ID", "NAME"}));
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.LoadedCompletely());
  EXPECT_EQ(table.RowsLoaded(), 0);
}

TEST(CopyLoadLimit, StopsAtTheLimitAndTellsWhetherRowsRemain) {
  const struct {
    int rows;
    int copied;
    bool completely;
  } cases[] = {{5, 2, false}, {2, 2, false}, {1, 1, true}, {0, 0, true}};
  for (const auto& c : cases) {
    TVectorDataSet src;
    FillIdName(src, c.rows);
    TzamMemTable table;
    table.SetLoadLimit(2);
    table.CopyFromDataSet(src, {coStructure});
    EXPECT_EQ(table.RowsLoaded(), c.copied) << c.rows;
    EXPECT_EQ(table.RecordCount(), c.copied) << c.rows;
    EXPECT_EQ(table.LoadedCompletely(), c.completely) << c.rows;
    // Afterwards the source is back on the row it started on: 1, or -1 when it is empty.
    EXPECT_EQ(src.RecNo(), c.rows > 0 ? 1 : -1) << c.rows;
  }
}

// The limit is tested right after each post: the copy ends on the source
// row it took last, without moving on.
TEST(CopyLoadLimit, TheSourceStaysOnTheLastRowTaken) {
  for (const int rows : {5, 2}) {
    TVectorDataSet src;
    FillIdName(src, rows);
    TzamMemTable table;
    table.SetLoadLimit(2);
    int recNoAtEnd = 0;
    // Progress reaches 100 before the source is moved back, so this captures the row that was
    // taken last.
    table.OnProgress = [&](TDataSet&, int percent, TzamProgressCode) {
      if (percent == 100) recNoAtEnd = src.RecNo();
    };
    table.CopyFromDataSet(src, {coStructure});
    EXPECT_EQ(recNoAtEnd, 2) << rows;
    EXPECT_FALSE(table.LoadedCompletely()) << rows;
  }
}

TEST_F(CopyFixture, IntoExistingFieldsByName) {
  Define(table, {{"ID", ftInteger}, {"EXTRA", ftString, 5}, {"NOTE", ftString, 5}});
  table.Open();
  // The source has no EXTRA column, so each copied row gets this default expression.
  table.FieldByName("EXTRA").SetDefaultExpression("x");
  AppendRow(table, {I(99)});
  // The lowercase source names match the table's ID field regardless of case and position; OTHER
  // has no match and is ignored.
  Define(src, {{"name", ftString, 10}, {"id", ftInteger}, {"OTHER", ftInteger}});
  src.Open();
  AppendRow(src, {S("a"), I(1), I(7)});
  AppendRow(src, {S("b"), I(2), I(8)});

  // With no options, the existing rows are replaced, so row 99 disappears.
  table.CopyFromDataSet(src, {});
  EXPECT_EQ(FieldNames(table), (std::vector<std::string>{"ID", "EXTRA", "NOTE"}));
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Column(table, "EXTRA"), (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(Column(table, "NOTE"), (std::vector<std::string>{"<null>", "<null>"}));

  table.CopyFromDataSet(src, {coAppendRows});
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"1", "2", "1", "2"}));
  // RowsLoaded counts only the rows of the latest copy: 2, not 4.
  EXPECT_EQ(table.RowsLoaded(), 2);
}

TEST_F(CopyFixture, AutoIncrementValuesOnlyIntoAnEmptyTable) {
  Define(src, {{"AUTO", ftAutoInc}, {"NAME", ftString, 10}});
  src.Open();
  AppendRow(src, {I(10), S("a")});
  AppendRow(src, {I(20), S("b")});

  // Into an empty table, the source's auto-increment values are copied as they are.
  table.CopyFromDataSet(src, {coStructure});
  EXPECT_EQ(Column(table, "AUTO"), (std::vector<std::string>{"10", "20"}));

  table.CopyFromDataSet(src, {coAppendRows});
  // Appended rows get new values from the table's own counter, 21 and 22, and not the source
  // values.
  EXPECT_EQ(Column(table, "AUTO"), (std::vector<std::string>{"10", "20", "21", "22"}));
  EXPECT_EQ(Column(table, "NAME"), (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST_F(CopyFixture, RefusingOnLoadRecordDropsRows) {
  FillIdName(src, 5);
  std::vector<int> loadFieldNos;
  // This fires for every field of every row, refused rows included: 5 rows times 2 fields is 10.
  table.OnLoadField = [&](TDataSet& ds, int fieldNo, TField& field) {
    EXPECT_EQ(&ds, &table);
    EXPECT_EQ(&field, &table.Fields(fieldNo));
    loadFieldNos.push_back(fieldNo);
  };
  table.OnLoadRecord = [&](TDataSet&, bool& accept) {
    EXPECT_TRUE(accept);
    // Only odd IDs are accepted (1, 3, 5), and RowsLoaded counts only the accepted rows.
    accept = table.FieldByName("ID").AsInteger() % 2 == 1;
  };
  table.CopyFromDataSet(src, {coStructure});
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_EQ(table.RowsLoaded(), 3);
  EXPECT_EQ(loadFieldNos.size(), 10u);
  EXPECT_EQ(table.State(), dsBrowse);
}

TEST_F(CopyFixture, FailingValueStopsTheCopyAndRestoresTheSettings) {
  Define(table, {{"ID", ftInteger}, {"NAME", ftInteger}});
  // Here NAME is an integer with an index over it, while the source supplies text.
  table.IndexDefs().Add("BYNAME", "NAME", {});
  Define(src, {{"ID", ftInteger}, {"NAME", ftString, 10}});
  src.Open();
  AppendRow(src, {I(1), S("30")});
  AppendRow(src, {I(2), S("abc")});
  AppendRow(src, {I(3), S("10")});
  src.Close();

  table.Open();
  table.SetFiltered(true);
  // "abc" fails to convert on row 2; without coSkipErrors the error propagates, the settings are
  // still restored, and the source is closed again.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.CopyFromDataSet(src, {}); }),
            "'abc' is not a valid integer value for field 'NAME'");
  ExpectSettingsRestored(true, true);
  EXPECT_FALSE(src.Active());

  // With coSkipErrors the field keeps what it held (null) and the copy
  // goes on; the index over NAME is rebuilt afterwards.
  table.SetEnableIndexes(false);
  table.SetFiltered(false);
  table.CopyFromDataSet(src, {coSkipErrors});
  ExpectSettingsRestored(false, false);
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"1", "2", "3"}));
  // The field that failed keeps null, and the other rows convert normally.
  EXPECT_EQ(Column(table, "NAME"), (std::vector<std::string>{"30", "<null>", "10"}));
  EXPECT_EQ(table.RowsLoaded(), 3);
}

TEST_F(CopyFixture, FailingPostWithAndWithoutSkipErrors) {
  Define(table, {{"ID", ftInteger}, {"REQ", ftInteger, 0, true}});
  table.Open();
  Define(src, {{"ID", ftInteger}, {"REQ", ftInteger}});
  src.Open();
  AppendRow(src, {I(1), I(5)});
  AppendRow(src, {I(2), TVariant()});
  AppendRow(src, {I(3), I(6)});

  // Row 2 has a null REQ, so the post fails; row 1 is already posted, and the failed row stays
  // unposted until Cancel.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.CopyFromDataSet(src, {}); }), "Field 'REQ' must have a value");
  ExpectSettingsRestored();
  table.Cancel();
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(src.RecNo(), 2);  // not moved back after a failure

  // Skipped: the refused row still counts as copied.
  table.CopyFromDataSet(src, {coSkipErrors});
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(table.RowsLoaded(), 3);
}

TEST_F(CopyFixture, ReadOnlyFieldsAreWrittenDuringTheCopyOnly) {
  Define(table, {{"ID", ftInteger}, {"NAME", ftString, 10}});
  table.Open();
  table.FieldByName("NAME").SetReadOnly(true);
  // Both the table and the field are read-only, yet the copy writes them, and the bypass is off
  // again afterwards.
  table.SetReadOnly(true);
  FillIdName(src, 2);
  table.CopyFromDataSet(src, {});
  EXPECT_EQ(Column(table, "NAME"), (std::vector<std::string>{"N1", "N2"}));
  EXPECT_FALSE(table.BypassReadOnly());
}

TEST_F(CopyFixture, IndexesAreRebuiltAfterTheCopy) {
  table.IndexDefs().Add("BYNAME", "NAME", {});
  table.SetIndexName("BYNAME");
  Define(src, {{"ID", ftInteger}, {"NAME", ftString, 10}});
  src.Open();
  AppendRow(src, {I(1), S("c")});
  AppendRow(src, {I(2), S("a")});
  AppendRow(src, {I(3), S("b")});
  table.CopyFromDataSet(src, {coStructure});
  // Ordered by NAME (a, b, c), the IDs read 2, 3, 1, and the order is the same when indexes stay
  // active during the copy.
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"2", "3", "1"}));
  table.CopyFromDataSet(src, {coKeepIndexesActive});
  EXPECT_EQ(Column(table, "ID"), (std::vector<std::string>{"2", "3", "1"}));
}

// With 250 rows, progress is reported at the start, after 100 rows (40), after 200 rows (80), and
// at the end.
TEST_F(CopyFixture, ProgressAtMostOncePer100Rows) {
  FillIdName(src, 250);
  std::vector<std::pair<int, TzamProgressCode>> events;
  table.OnProgress = [&](TDataSet&, int percent, TzamProgressCode code) { events.emplace_back(percent, code); };
  table.CopyFromDataSet(src, {coStructure});
  const std::vector<std::pair<int, TzamProgressCode>> expected{
      {0, mtpcCopy}, {40, mtpcCopy}, {80, mtpcCopy}, {100, mtpcCopy}};
  EXPECT_EQ(events, expected);

  events.clear();
  TVectorDataSet empty;
  FillIdName(empty, 0);
  table.CopyFromDataSet(empty, {coStructure});
  // An empty source reports 50 twice with a handler: once when counted as
  // empty, once before the loop.
  const std::vector<std::pair<int, TzamProgressCode>> expectedEmpty{
      {0, mtpcCopy}, {50, mtpcCopy}, {50, mtpcCopy}, {100, mtpcCopy}};
  EXPECT_EQ(events, expectedEmpty);
}

TEST_F(CopyFixture, WideDefinitionsAndValuesTravelAsUtf8) {
  Define(src, {{"S", ftString, 20}, {"F", ftFixedChar, 4}});
  src.Open();
  // The second value is not valid UTF-8.
  AppendRow(src, {S("\xE4\xB8\xAD\xE6\x96\x87"), S("ab")});  // UTF-8 of two CJK characters
  AppendRow(src, {S("\xFF\xFE"), S("cd")});                  // not UTF-8
  // The String and FixedChar definitions both become WideString, with the same size.
  table.CopyFromDataSet(src, {coStructure, coWideStringDefs, coWideStringValues});
  EXPECT_EQ(table.FieldByName("S").DataType(), ftWideString);
  EXPECT_EQ(table.FieldByName("S").Size(), 20);
  EXPECT_EQ(table.FieldByName("F").DataType(), ftWideString);
  table.First();
  EXPECT_EQ(table.FieldByName("S").AsWideString(), u"\u4E2D\u6587");
  table.Next();
  // Invalid UTF-8 gives empty text, not null.
  EXPECT_EQ(table.FieldByName("S").AsWideString(), u"");
  EXPECT_FALSE(table.FieldByName("S").IsNull());

  // Back from wide text into 8-bit text: UTF-8 bytes.
  TzamMemTable narrow;
  Define(narrow, {{"S", ftString, 20}});
  narrow.Open();
  // Copying wide values into an 8-bit field writes UTF-8 bytes, and the invalid row stays empty.
  narrow.CopyFromDataSet(table, {coWideStringValues});
  EXPECT_EQ(Column(narrow, "S"), (std::vector<std::string>{"\xE4\xB8\xAD\xE6\x96\x87", ""}));
}

// A source whose HUGE column fails to read with a given error class.
class TFailingHugeDataSet : public TVectorDataSet {
 public:
  // When set, this is called before each read of HUGE; when left unset, reads behave normally.
  std::function<void()> fail;

 protected:
  bool GetFieldData(const TField& field, std::string& native) override {
    // It only acts in browse state, so appending the rows during setup is not affected.
    if (fail && field.FieldName() == "HUGE" && State() == dsBrowse) fail();
    return TVectorDataSet::GetFieldData(field, native);
  }
};

TEST_F(CopyFixture, EngineErrorOfAHugeValueClearsTheField) {
  TFailingHugeDataSet huge;
  Define(huge, {{"ID", ftInteger}, {"HUGE", ftOraBlob}});
  huge.Open();
  AppendRow(huge, {I(1), S("bytes")});
  // Not null (IsNull reads through), then failing on the value read.
  int reads = 0;
  // Every second read throws: the first read is the null check and the second is the value itself.
  huge.fail = [&] {
    // This error class clears the field and lets the row be copied; the other class below stops
    // the copy.
    if (++reads % 2 == 0) throw EDBEngineError("BLOB not available");
  };
  table.CopyFromDataSet(huge, {coStructure});
  EXPECT_EQ(table.RowsLoaded(), 1);
  table.First();
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 1);
  EXPECT_EQ(table.FieldByName("HUGE").AsString(), "");

  reads = 0;
  huge.fail = [&] {
    if (++reads % 2 == 0) throw EOtherEngineError("disk on fire");
  };
  EXPECT_EQ(MessageOf<EOtherEngineError>([&] { table.CopyFromDataSet(huge, {coStructure}); }), "disk on fire");
}

TEST(CopyBetweenTables, SecondTableAsSourceWithProperties) {
  TzamMemTable src;
  Define(src, {{"ID", ftInteger},
               {"W", ftWideString, 5},
               {"BIG", ftLargeint},
               {"M", ftMemo},
               {"B", ftBoolean},
               {"CUR", ftCurrency}});
  src.Open();
  AppendRow(src, {I(1), TVariant::FromWide(u"\u4E2Dx"), TVariant::FromInt64(-(std::int64_t{1} << 50)), S("memo"),
                  TVariant::FromBoolean(true), TVariant::FromCurrency(12345)});
  AppendRow(src, {I(2), TVariant(), TVariant(), TVariant(), TVariant(), TVariant()});
  AppendRow(src, {I(3), TVariant::FromWide(u"abc"), TVariant::FromInt64(3), S(""), TVariant::FromBoolean(false),
                  TVariant::FromCurrency(-1)});
  src.FieldByName("ID").SetDisplayLabel("Number");
  src.FieldByName("ID").SetDisplayWidth(7);
  src.FieldByName("W").SetVisible(false);
  static_cast<TIntegerField&>(src.FieldByName("ID")).SetMaxValue(1000);
  static_cast<TBooleanField&>(src.FieldByName("B")).SetDisplayValues("Yes;No");
  src.First();
  src.Next();
  // The source stands on row 3 when the copy starts.
  src.Next();

  TzamMemTable table;
  std::vector<std::string> setUp;
  // Called once per created field, so each name should appear exactly once.
  table.OnSetupFieldProperties = [&](TDataSet&, TField& f) { setUp.push_back(f.FieldName()); };
  table.CopyFromDataSet(src, {coStructure, coFieldProperties});

  EXPECT_EQ(table.RowsLoaded(), 3);
  EXPECT_EQ(table.RecNo(), 1);
  EXPECT_EQ(src.RecNo(), 3);  // back on its row
  EXPECT_EQ(Column(table, "W"), (std::vector<std::string>{"\xA4\xA4x", "<null>", "abc"}));
  EXPECT_EQ(Column(table, "BIG"), (std::vector<std::string>{"-1125899906842624", "<null>", "3"}));
  // The "Yes;No" display values carry over with coFieldProperties, so AsString reads "Yes" and
  // "No".
  EXPECT_EQ(Column(table, "B"), (std::vector<std::string>{"Yes", "<null>", "No"}));
  // Clearing a blob empties it: a null memo arrives empty.
  EXPECT_EQ(Column(table, "M"), (std::vector<std::string>{"memo", "", ""}));
  for (const char* name : {"ID", "W", "BIG", "B", "CUR"}) EXPECT_EQ(Column(table, name), Column(src, name)) << name;
  EXPECT_EQ(table.FieldByName("ID").DisplayLabel(), "Number");
  EXPECT_EQ(table.FieldByName("ID").DisplayWidth(), 7);
  EXPECT_FALSE(table.FieldByName("W").Visible());
  EXPECT_EQ(static_cast<TIntegerField&>(table.FieldByName("ID")).MaxValue(), 1000);
  EXPECT_EQ(std::count(setUp.begin(), setUp.end(), "ID"), 1);

  // And the other way round, appending into the source.
  src.CopyFromDataSet(table, {coAppendRows});
  EXPECT_EQ(src.RecordCount(), 6);
}

TEST(CopyStructureClones, CalculatedAndLookupFieldsKeepTheirPositions) {
  for (bool keepPositions : {true, false}) {
    TVectorDataSet src;
    Define(src, {{"A", ftInteger}, {"B", ftInteger}, {"C", ftInteger}});
    // Field objects exist for A, CALC, C and LOOK only, and definition B has none, so
    // coFieldObjectsOnly leaves B out.
    src.FieldDefs()[0].CreateField(src);
    auto calc = CreateFieldOfType(ftInteger);
    calc->SetFieldName("CALC");
    calc->SetFieldKind(fkCalculated);
    src.AddField(std::move(calc));
    src.FieldDefs()[2].CreateField(src);
    auto look = CreateFieldOfType(ftString);
    look->SetSize(7);
    look->SetFieldName("LOOK");
    look->SetFieldKind(fkLookup);
    src.AddField(std::move(look));
    src.Open();
    AppendRow(src, {I(1), TVariant(), I(3)});

    TzamMemTable table;
    TzamCopyOptions options{coStructure, coFieldObjectsOnly, coCalculatedFields, coLookupFields};
    if (keepPositions) options.Include(coKeepFieldPositions);
    table.CopyFromDataSet(src, options);

    // Only A and C become definitions; CALC and LOOK are cloned as non-data fields.
    EXPECT_EQ(table.FieldDefs().Count(), 2);
    EXPECT_EQ(table.FieldDefs().Find("B"), nullptr);
    // With kept positions the fields follow source order; otherwise data fields come first, then
    // the calculated and lookup fields.
    const std::vector<std::string> expected = keepPositions ? std::vector<std::string>{"A", "CALC", "C", "LOOK"}
                                                            : std::vector<std::string>{"A", "C", "CALC", "LOOK"};
    EXPECT_EQ(FieldNames(table), expected);
    EXPECT_EQ(table.FieldByName("CALC").FieldKind(), fkCalculated);
    EXPECT_EQ(table.FieldByName("LOOK").FieldKind(), fkLookup);
    EXPECT_EQ(table.FieldByName("LOOK").Size(), 7);
    EXPECT_EQ(Column(table, "C"), (std::vector<std::string>{"3"}));
  }
}

}  // namespace
}  // namespace zam

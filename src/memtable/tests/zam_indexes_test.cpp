/*
 * Tests the in-memory table's indexes through a fixture that defines four fields, appends rows
 * whose ID may stay null, and reads any index back as a list of IDs. Index definitions are added
 * before Open, which builds one index per definition beside a row-order index. Rows posted later
 * are kept in place by maintenance, and several tests compare that order with a Rebuild from
 * scratch. Cursor tests switch the current index by name and check where Post leaves the cursor
 * with and without AutoReposition. Other tests cover unique and ignore-nulls checks, option
 * letters after a colon in field lists, definition errors and indexes spanning many list chunks.
 */
#include "memtable/zam_indexes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dataset/tests/message_of.h"
#include "memtable/mem_table.h"
#include "memtable/tests/mem_table_text_format.h"
#include "platform/memory_stream.h"

namespace zam {
namespace {

using test_support::MessageOf;

// Each test gets a fresh table; Define must run before Open, since index definitions refer to
// these fields by name.
struct IndexFixture : ::testing::Test {
  TzamMemTable table;

  void Define() {
    table.FieldDefs().Add("ID", ftInteger);
    table.FieldDefs().Add("NAME", ftString, 20);
    table.FieldDefs().Add("CODE", ftInteger);
    table.FieldDefs().Add("MEMO", ftMemo);
  }
  // A missing id leaves ID unset, so the row's ID is null; NAME and CODE are always set, with CODE
  // defaulting to 0.
  void Row(std::optional<std::int32_t> id, const std::string& name, std::int32_t code = 0) {
    table.Append();
    if (id) table.FieldByName("ID").SetAsInteger(*id);
    table.FieldByName("NAME").SetAsString(name);
    table.FieldByName("CODE").SetAsInteger(code);
    table.Post();
  }
  // The rows in the order of an index, as "ID" or "null".
  std::vector<std::string> Order(const TzamIndex& ix) {
    std::vector<std::string> out;
    // RowRefs yields records in the index's order. GetFieldView returns false for a null field,
    // which is how a row without an ID shows up as "null".
    for (PzamRecord rec : ix.RowRefs()) {
      TzamValueView v;
      const int no = table.FieldByName("ID").FieldNo();
      if (table.Storage().GetFieldView(rec, no, v)) {
        out.push_back(std::to_string(LoadAt<std::int32_t>(v.Data)));
      } else {
        out.push_back("null");
      }
    }
    return out;
  }
  // EnsureInOrder is called before the index is read, so the returned index is in its sorted
  // order.
  TzamIndex& Index(const char* name) {
    TzamIndex* ix = table.Indexes().Find(name);
    EXPECT_NE(ix, nullptr) << name;
    ix->EnsureInOrder();
    return *ix;
  }
};

TEST_F(IndexFixture, SortedIndexesFromDefinitions) {
  Define();
  table.IndexDefs().Add("BYID", "ID", {});
  table.IndexDefs().Add("BYIDDESC", "id", {ixDescending});
  table.IndexDefs().Add("BYNAMECODE", "NAME;CODE:D", {});
  table.Open();
  // Four, not three: the table also keeps a row-order index beside the defined ones.
  EXPECT_EQ(table.Indexes().Count(), 4);
  // Rows in posting order: (ID 3, b, 1), (null, a, 2), (1, b, 2), (2, a, 1).
  Row(3, "b", 1);
  Row(std::nullopt, "a", 2);
  Row(1, "b", 2);
  Row(2, "a", 1);
  EXPECT_EQ(Order(table.Indexes().RowOrder()), (std::vector<std::string>{"3", "null", "1", "2"}));
  // Ascending puts the null ID first, and descending puts it last, so nulls sort below every
  // value. The lower-case definition field "id" and lookup name "byiddesc" show that names match
  // without regard to case.
  EXPECT_EQ(Order(Index("BYID")), (std::vector<std::string>{"null", "1", "2", "3"}));
  EXPECT_EQ(Order(Index("byiddesc")), (std::vector<std::string>{"3", "2", "1", "null"}));
  // NAME ascending, then CODE descending.
  EXPECT_EQ(Order(Index("BYNAMECODE")), (std::vector<std::string>{"null", "2", "1", "3"}));
  // A rebuild gives the order that maintenance kept.
  for (int i = 0; i < table.Indexes().Count(); ++i) {
    TzamIndex& ix = table.Indexes()[i];
    const auto kept = Order(ix);
    ix.Rebuild();
    EXPECT_EQ(Order(ix), kept) << ix.Name();
  }
}

TEST_F(IndexFixture, IndexNameSwitchesTheCursorOrder) {
  Define();
  table.IndexDefs().Add("BYCODE", "CODE:D", {});
  table.Open();
  // Codes 10, 30, 20 sort descending as IDs 2, 3, 1, so switching to BYCODE lands the cursor on ID
  // 2.
  Row(1, "x", 10);
  Row(2, "y", 30);
  Row(3, "z", 20);
  table.SetIndexName("bycode");
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 2);
  table.Next();
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 3);
  // RecNo counts from 1 within the current index, not by posting order.
  EXPECT_EQ(table.RecNo(), 2);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.SetIndexName("NONE"); }), "Index 'NONE' not found");
  // An empty name goes back to row order, where ID 1 comes first.
  table.SetIndexName("");
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 1);
  // Applied at open, too.
  table.Close();
  // The name is set while the table is closed and takes effect when Open runs.
  table.SetIndexName("BYCODE");
  table.Open();
  EXPECT_EQ(&table.CurrentIndex(), table.Indexes().Find("BYCODE"));
}

TEST_F(IndexFixture, EditedRowsMoveOnlyWhenTheirKeyChanges) {
  Define();
  table.IndexDefs().Add("BYCODE", "CODE", {});
  table.Open();
  Row(1, "x", 10);
  Row(2, "y", 20);
  Row(3, "z", 30);
  // AutoReposition keeps the cursor on the edited row, so the second Edit below works on ID 1
  // again.
  TzamIndex& byCode = Index("BYCODE");
  table.Indexes().SetCurrent(&byCode);
  table.SetAutoReposition(true);
  table.First();
  table.Edit();
  table.FieldByName("NAME").SetAsString("renamed");  // not a key field
  table.Post();
  EXPECT_EQ(Order(byCode), (std::vector<std::string>{"1", "2", "3"}));
  table.Edit();
  // Code 25 moves ID 1 between 20 and 30, giving order 2, 1, 3 in BYCODE while row order stays 1,
  // 2, 3.
  table.FieldByName("CODE").SetAsInteger(25);
  table.Post();
  EXPECT_EQ(Order(byCode), (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(table.RecNo(), 2);  // the cursor follows the row
  EXPECT_EQ(Order(table.Indexes().RowOrder()), (std::vector<std::string>{"1", "2", "3"}));
  // The cursor is on ID 1, so it leaves both indexes.
  table.Delete();
  EXPECT_EQ(Order(byCode), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(Order(table.Indexes().RowOrder()), (std::vector<std::string>{"2", "3"}));
}

// Where a post leaves the cursor. Rows 1, 2, 3 with codes 10, 20, 30; the
// cursor stands on row `from` of the current index, then one edit, insert
// or append gives a row the code `code`.
TEST_F(IndexFixture, PostsMoveTheCursorToThePostedRowOnlyWithAutoReposition) {
  enum Action { kEdit, kInsert, kAppend };
  struct Case {
    const char* index;
    Action action;
    int from;
    std::int32_t code;
    bool autoReposition;
    int recNo;
    std::int32_t id;  // the row the cursor then shows
  };
  // Read the BYCODE append case without AutoReposition this way: the new row (code 15) sorts
  // second, but the cursor stays at position 4, the end where an append adds, which now shows ID
  // 3.
  const Case cases[] = {
      // Sorted by code: the posted row moves, and only AutoReposition follows it.
      {"BYCODE", kEdit, 1, 25, true, 2, 1},     // 2 1 3: on the edited row
      {"BYCODE", kEdit, 1, 25, false, 1, 2},    // stays at row 1
      {"BYCODE", kInsert, 2, 5, true, 1, 4},    // 4 1 2 3: on the new row
      {"BYCODE", kInsert, 2, 5, false, 2, 1},   // stays at row 2
      {"BYCODE", kAppend, 1, 15, true, 2, 4},   // 1 4 2 3: on the new row
      {"BYCODE", kAppend, 1, 15, false, 4, 3},  // at the end, where an append adds
      // Row order: the posted row takes the cursor's place, so both agree.
      {"", kEdit, 1, 25, false, 1, 1},
      {"", kInsert, 2, 5, false, 2, 4},
      {"", kAppend, 1, 15, false, 4, 4},
      {"", kInsert, 2, 5, true, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.index[0] ? c.index : "row order") << " action " << c.action
                                      << " AutoReposition " << c.autoReposition);
    // Each case starts over. The index name is cleared before Open so the previous case's name is
    // not applied when the table opens.
    table.Close();
    table.FieldDefs().Clear();
    table.IndexDefs().Clear();
    table.SetIndexName("");
    Define();
    table.IndexDefs().Add("BYCODE", "CODE", {});
    table.Open();
    Row(1, "x", 10);
    Row(2, "y", 20);
    Row(3, "z", 30);
    table.SetIndexName(c.index);
    table.SetAutoReposition(c.autoReposition);
    table.SetRecNo(c.from);
    ASSERT_EQ(table.RecNo(), c.from);
    if (c.action == kEdit) {
      table.Edit();
    } else {
      // Insert and Append both give the new row ID 4, which the expected id can then point to.
      c.action == kInsert ? table.Insert() : table.Append();
      table.FieldByName("ID").SetAsInteger(4);
    }
    table.FieldByName("CODE").SetAsInteger(c.code);
    table.Post();
    EXPECT_EQ(table.RecNo(), c.recNo);
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), c.id);
    // Whatever the case, the cursor ends on a real row, never on either boundary.
    EXPECT_FALSE(table.Eof() || table.Bof());
  }
}

TEST_F(IndexFixture, UniqueIndexRefusesDuplicates) {
  Define();
  table.IndexDefs().Add("UID", "ID", {ixUnique});
  table.Open();
  Row(1, "a");
  Row(2, "b");
  table.Append();
  table.FieldByName("ID").SetAsInteger(2);
  EXPECT_EQ(MessageOf<EMemTableDupKey>([&] { table.Post(); }), "Duplicate index value. Operation aborted.");
  // The failed Post leaves the table in insert state, so the key can be corrected and posted
  // again.
  EXPECT_EQ(table.State(), dsInsert);
  table.FieldByName("ID").SetAsInteger(3);
  table.Post();
  // Editing a row without changing its key is no duplicate.
  table.First();
  table.Edit();
  table.FieldByName("NAME").SetAsString("same key");
  table.Post();
  EXPECT_EQ(table.RecordCount(), 3);

  // A load whose rows share a value fails in the rebuild.
  test_support::TTextTableFormat format;
  TMemoryStream stream;
  const std::string text = "FIELDS 0\nROWS\n#ID\n0\t5\n0\t5\nEND\n";
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(MessageOf<EMemTableDupKey>([&] { table.LoadFromMemoryStream(stream, &format); }),
            "Duplicate index value. Operation aborted.");
  // The failed load must not leave indexes disabled; EnableIndexes reports that they are on again.
  EXPECT_TRUE(table.EnableIndexes());  // restored after the failure
}

// The ignore-nulls option skips a field that is null in the key record,
// the one searched for: a new row's values in the unique test.
TEST_F(IndexFixture, IgnoreNullsLooksAtTheKeyRecord) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> stored;
    std::optional<std::int32_t> posted;
    bool duplicate;
  };
  // "ID:N" sets ignore-nulls on ID. When the new row's ID is null, the field is skipped and the
  // keys compare equal, so a duplicate is reported even against a stored value. When only the
  // stored ID is null, the new value is compared and differs.
  const Case cases[] = {
      {"stored null, new value", std::nullopt, 5, false},
      {"stored value, new null", 5, std::nullopt, true},
      {"both null", std::nullopt, std::nullopt, true},
      {"equal values", 5, 5, true},
      {"other values", 5, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TzamMemTable t;
    t.FieldDefs().Add("ID", ftInteger);
    t.FieldDefs().Add("NAME", ftString, 20);
    t.IndexDefs().Add("UID", "ID:N", {ixUnique});
    t.Open();
    const auto post = [&](std::optional<std::int32_t> id, const char* name) {
      t.Append();
      if (id) t.FieldByName("ID").SetAsInteger(*id);
      t.FieldByName("NAME").SetAsString(name);
      t.Post();
    };
    post(c.stored, "stored");
    if (c.duplicate) {
      EXPECT_EQ(MessageOf<EMemTableDupKey>([&] { post(c.posted, "new"); }), "Duplicate index value. Operation aborted.");
      // Cancel drops the refused row, leaving only the stored one.
      t.Cancel();
      EXPECT_EQ(t.RecordCount(), 1);
    } else {
      post(c.posted, "new");
      EXPECT_EQ(t.RecordCount(), 2);
      // Each row is found again by its key: deleting either leaves the other.
      t.First();
      // Deleting the first row must remove exactly one entry from UID, so the index found that row
      // by its key.
      t.Delete();
      EXPECT_EQ(t.RecordCount(), 1);
      EXPECT_EQ(t.Indexes().Find("UID")->Count(), 1);
    }
  }
}

// A posted row takes the place among equal keys that a rebuild gives it
// (by slot), also when it reuses a freed slot.
TEST_F(IndexFixture, EqualKeysKeepTheRebuildOrderAfterSlotReuse) {
  Define();
  table.IndexDefs().Add("BYCODE", "CODE", {});
  table.Open();
  // Four rows share code 7, so only their order among equal keys is tested.
  for (int id = 1; id <= 4; ++id) Row(id, "r", 7);
  table.First();
  table.Delete();  // frees the first slot
  // This row is posted after a slot was freed, so its place among equal keys depends on slot
  // order.
  Row(5, "r", 7);
  TzamIndex& byCode = Index("BYCODE");
  const std::vector<std::string> maintained = Order(byCode);
  byCode.Rebuild();
  EXPECT_EQ(Order(byCode), maintained);
  // Edited rows, re-entered at their sorted place, agree as well.
  table.Indexes().SetCurrent(&byCode);
  table.Last();
  // These edits re-enter rows at their sorted places (code 6 moves one to the front, 7 moves a row
  // back among the equals), and the result must still match a rebuild.
  table.Edit();
  table.FieldByName("CODE").SetAsInteger(6);
  table.Post();
  table.Edit();
  table.FieldByName("CODE").SetAsInteger(7);
  table.Post();
  const std::vector<std::string> edited = Order(byCode);
  byCode.Rebuild();
  EXPECT_EQ(Order(byCode), edited);
}

TEST_F(IndexFixture, DefinitionErrors) {
  Define();
  table.IndexDefs().Add("BYMEMO", "MEMO", {});
  // A memo field can't be a key. The failed Open leaves the table inactive, so the definitions can
  // be cleared and Open tried again.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.Open(); }), "Can't index on field MEMO");
  EXPECT_FALSE(table.Active());
  table.IndexDefs().Clear();
  table.IndexDefs().Add("BYNONE", "NOPE", {});
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.Open(); }), "Field 'NOPE' not found");
  table.IndexDefs().Clear();
  // A definition with a name but no field names is refused when the table opens.
  table.IndexDefs().AddIndexDef().SetName("EMPTY");
  EXPECT_EQ(MessageOf<EMemTableError>([&] { table.Open(); }), "Missing Name or FieldNames in IndexDef!");
}

TEST_F(IndexFixture, FieldOptionLetters) {
  Define();
  table.Open();
  // The index is built by hand here, outside the table's definitions, only to parse a field list.
  TzamIndex ix(table.Indexes(), "X", ikSorted);
  // Letters after the colon set options and may be given in any case: c case-insensitive, d
  // descending, n ignore nulls, p partial key, l ignore locale. The field name itself is matched
  // without regard to case.
  ix.SetFieldNames("name:cdnpl;ID;CODE:D");
  ASSERT_EQ(ix.Fields().size(), 3u);
  EXPECT_EQ(ix.Fields()[0].Options,
            ifoCaseInsensitive | ifoDescending | ifoIgnoreNulls | ifoPartialKey | ifoIgnoreLocale);
  EXPECT_EQ(ix.Fields()[1].Options, 0);
  EXPECT_EQ(ix.Fields()[2].Options, ifoDescending);
  // Index-wide options are folded into each field: case-insensitive is added to ID, which had no
  // letters.
  ix.SetOptions(mtcoCaseInsensitive | mtcoUnique);
  EXPECT_EQ(ix.Fields()[1].Options, ifoCaseInsensitive);
  EXPECT_EQ(ix.Fields()[0].Field, table.FindField("NAME"));
}

TEST_F(IndexFixture, StringComparisonsByOption) {
  Define();
  table.IndexDefs().Add("BYTEXT", "NAME:L", {});
  table.IndexDefs().Add("BYTEXTCI", "NAME:LC", {});
  table.Open();
  Row(1, "b");
  Row(2, "B");
  Row(3, "a");
  Row(4, "A");
  // Byte order: upper case first.
  EXPECT_EQ(Order(Index("BYTEXT")), (std::vector<std::string>{"4", "2", "3", "1"}));
  // Case-insensitive: equal keys keep slot order.
  EXPECT_EQ(Order(Index("BYTEXTCI")), (std::vector<std::string>{"3", "4", "1", "2"}));
}

// A rebuild sorts extracted keys; the order must be the one that the
// record comparison of the maintenance keeps, for every kind of option.
TEST_F(IndexFixture, RebuildAgreesWithMaintenance) {
  table.FieldDefs().Add("ID", ftInteger);
  table.FieldDefs().Add("NAME", ftString, 12);
  table.FieldDefs().Add("RATE", ftFloat);
  table.FieldDefs().Add("SMALL", ftSmallint);
  // The lists mix options, several key fields, and float and smallint types, so each kind of
  // comparison is checked against the rebuild.
  const char* fieldLists[] = {"NAME",         "NAME:C",     "NAME:L", "NAME:LC",    "NAME:D",
                              "RATE;NAME:LD", "SMALL:D;ID", "RATE:D", "NAME;SMALL", "NAME:P"};
  for (const char* names : fieldLists) table.IndexDefs().Add(std::string("IX_") + names, names, {});
  table.Open();
  const std::u16string han = u"\u85aa\u8cc7\u52de\u4fdd\u5065\u9000";
  const std::vector<std::string> names = {"",
                                          "a",
                                          "A",
                                          "ab",
                                          "aB",
                                          "b",
                                          "B1",
                                          "10",
                                          "9",
                                          "z z",
                                          WideToAnsi(han.substr(0, 1)),
                                          WideToAnsi(han.substr(1, 2)),
                                          WideToAnsi(u"a" + han.substr(2, 1)),
                                          WideToAnsi(han.substr(3, 3))};
  // 0.0 and -0.0 are included, with values near both ends of the double range.
  const double rates[] = {0.0, -0.0, -1.5, 2.25, 1e300, -1e-300};
  for (int i = 0; i < 120; ++i) {
    table.Append();
    table.FieldByName("ID").SetAsInteger(i);
    // Rows where i % 13 is 5 (5, 18, ...) leave NAME null, and rows where i % 11 is 3 leave RATE
    // null, so nulls are mixed into every key.
    if (i % 13 != 5) table.FieldByName("NAME").SetAsString(names[static_cast<std::size_t>(i * 7) % names.size()]);
    if (i % 11 != 3) table.FieldByName("RATE").SetAsFloat(rates[(i * 5) % 6]);
    // (i * 37) % 7 lies in 0..6 for non-negative i, so SMALL ranges over -3..3.
    table.FieldByName("SMALL").SetAsInteger((i * 37) % 7 - 3);
    table.Post();
  }
  // The loop starts at 1, skipping the row-order index at position 0.
  for (int k = 1; k < table.Indexes().Count(); ++k) {
    TzamIndex& ix = table.Indexes()[k];
    ASSERT_TRUE(ix.InOrder());
    const std::vector<PzamRecord> kept(ix.RowRefs().begin(), ix.RowRefs().end());
    ix.Rebuild();
    const std::vector<PzamRecord> rebuilt(ix.RowRefs().begin(), ix.RowRefs().end());
    EXPECT_EQ(rebuilt, kept) << ix.Name();
    for (std::size_t p = 1; p < rebuilt.size(); ++p) {
      // The check is strict for every neighbouring pair, even equal keys, so Compare with true as
      // its third argument must settle ties and give each pair of rows an order.
      ASSERT_LT(ix.Compare(rebuilt[p - 1], rebuilt[p], true), 0) << ix.Name() << " at " << p;
    }
  }
}

TEST_F(IndexFixture, ManyRowsAcrossChunks) {
  table.FieldDefs().Add("ID", ftInteger);
  table.IndexDefs().Add("DESC", "ID:D", {});
  table.Open();
  for (int i = 0; i < 4500; ++i) {
    table.Append();
    // 7919 shares no factor with 4500, so i * 7919 % 4500 takes each value 0..4499 exactly once,
    // and DESC position p must hold 4499 - p.
    table.FieldByName("ID").SetAsInteger((i * 7919) % 4500);
    table.Post();
  }
  TzamIndex& desc = Index("DESC");
  ASSERT_EQ(desc.Count(), 4500);
  for (int p = 0; p < desc.Count(); p += 499) {
    TzamValueView v;
    // Field number 1 is ID, the only field of this table.
    table.Storage().GetFieldView(desc.Get(p), 1, v);
    EXPECT_EQ(LoadAt<std::int32_t>(v.Data), 4499 - p);
  }
  // 4500 rows are more than two chunks of 2000 can hold, so the row-order list spans at least
  // three.
  EXPECT_GT(table.Indexes().RowOrder().RowRefs().Core().ChunkCount(), 2);
}

}  // namespace
}  // namespace zam

/*
 * Checks the dataset base through a vector-backed test dataset. Each test starts from three field
 * definitions: a required integer ID, a string NAME of size 10 and a date-time BUILD_TIME. Fields
 * come into being either as default fields when Open runs, or as persistent fields created from a
 * definition beforehand. Rows are added with AddRow and read back with Walk, and both need an open
 * dataset because Append fails on a closed one. The tests cover opening and closing,
 * case-insensitive lookup, cursor movement and end-of-data flags, the
 * append/edit/post/cancel/delete cycle, required checks, event order, post error handlers, control
 * counting and field change tracking.
 */
#include "dataset/dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/tests/vector_dataset.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

using test_support::TVectorDataSet;

class DataSetTest : public ::testing::Test {
 protected:
  // Only definitions are added here, not fields. The true on ID marks it required, which is why
  // posting a row without an ID fails in the tests below.
  void SetUp() override {
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("NAME", ftString, 10);
    ds.FieldDefs().Add("BUILD_TIME", ftDateTime);
  }
  // BUILD_TIME is left null. ID is always set so the required check lets Post through.
  void AddRow(int id, const char* name) {
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(id);
    ds.FieldByName("NAME").SetAsString(name);
    ds.Post();
  }
  // Fields(1) is NAME only while all three default fields exist. The loop ends with the cursor on
  // the last row and Eof true, which the walk test relies on.
  std::vector<std::string> Walk() {
    std::vector<std::string> names;
    ds.First();
    while (!ds.Eof()) {
      names.push_back(ds.Fields(1).AsString());
      ds.Next();
    }
    return names;
  }
  TVectorDataSet ds;
};

// FieldNo is one-based, so the field at index 2 reports 3. An open empty dataset reports both Bof
// and Eof. Close removes the default fields but keeps all three definitions. opened is a member of
// the test dataset.
TEST_F(DataSetTest, OpenCreatesDefaultFieldsAndCloseDestroysThem) {
  EXPECT_EQ(ds.State(), dsInactive);
  ds.Open();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(ds.Active());
  EXPECT_TRUE(ds.DefaultFields());
  ASSERT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.Fields(2).FieldNo(), 3);
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.IsEmpty());
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_EQ(ds.FieldDefs().Count(), 3);
  EXPECT_FALSE(ds.opened);
}

// Creating a field from definition 1 before Open stops default fields from being made, so only one
// field exists, and its FieldNo 2 comes from the definition's position. Persistent fields outlive
// Close. After the rename no definition matches, so Open throws, the dataset stays inactive and
// the field is kept.
TEST_F(DataSetTest, PersistentFieldsSurviveCloseAndMustHaveDefinitions) {
  ds.FieldDefs()[1].CreateField(ds);
  ds.Open();
  EXPECT_FALSE(ds.DefaultFields());
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(ds.Fields(0).FieldNo(), 2);
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 1);
  ds.Fields(0).SetFieldName("GONE");
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'GONE' not found");
  }
  EXPECT_EQ(ds.State(), dsInactive);
  EXPECT_EQ(ds.FieldCount(), 1);
}

// Of the three definitions, the one marked faHiddenCol gets no default field, leaving two.
TEST_F(DataSetTest, HiddenDefinitionsGetNoDefaultField) {
  ds.FieldDefs()[2].SetAttributes(TFieldAttributes{faHiddenCol});
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), 2);
  EXPECT_EQ(ds.FindField("BUILD_TIME"), nullptr);
}

// Matching ignores case but not length, so "NAMES" does not find NAME. FieldByName throws where
// FindField returns nullptr. Fields accepts only 0 to FieldCount-1.
TEST_F(DataSetTest, FieldByNameIgnoresCase) {
  ds.Open();
  EXPECT_EQ(&ds.FieldByName("build_time"), &ds.Fields(2));
  EXPECT_EQ(ds.FindField("Name"), &ds.Fields(1));
  EXPECT_EQ(ds.FindField("NAMES"), nullptr);
  try {
    ds.FieldByName("nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'nope' not found");
  }
  EXPECT_THROW(ds.Fields(3), ERangeError);
  EXPECT_THROW(ds.Fields(-1), ERangeError);
}

// Calling Next on the last row leaves the dataset on "c" with Eof still true, and Prior clears
// Eof. RecNo is one-based. MoveBy(-5) from row 3 can move only two rows, so it returns -2 and sets
// Bof.
TEST_F(DataSetTest, WalkRowsInOrderAndEndOfData) {
  ds.Open();
  AddRow(1, "a");
  AddRow(2, "b");
  AddRow(3, "c");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"a", "b", "c"}));
  // After Next on the last row the dataset still stands on it.
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.Fields(1).AsString(), "c");
  ds.Next();
  EXPECT_EQ(ds.Fields(1).AsString(), "c");
  ds.Prior();
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.Fields(1).AsString(), "b");
  ds.First();
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(ds.MoveBy(-5), -2);
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecordCount(), 3);
}

// The message uses the display label rather than the field name. After a failed Post the row stays
// in insert state with its values, and the test dataset counted no internal post. Once ID is
// read-only, the same row posts.
TEST_F(DataSetTest, RequiredFieldPostFailureKeepsInsertState) {
  ds.Open();
  ds.Append();
  ds.FieldByName("NAME").SetAsString("x");
  ds.FieldByName("ID").SetDisplayLabel("Identifier");
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'Identifier' must have a value");
  }
  EXPECT_EQ(ds.State(), dsInsert);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "x");
  EXPECT_EQ(ds.internalPosts, 0);
  // Read-only and non-data required fields are not checked.
  ds.FieldByName("ID").SetReadOnly(true);
  EXPECT_NO_THROW(ds.Post());
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 1);
}

// In browse state a field write also throws, because no row is being edited.
TEST_F(DataSetTest, PostOutsideEditingFails) {
  ds.Open();
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
  }
  EXPECT_THROW(ds.Fields(0).SetAsInteger(1), EDatabaseError);
}

// The field exists but the dataset was never opened. It reads as null and a write is silently
// dropped, while navigation and Append throw.
TEST_F(DataSetTest, ClosedDatasetReadsNullAndIgnoresWrites) {
  ds.FieldDefs()[0].CreateField(ds);
  TField& id = ds.Fields(0);
  EXPECT_TRUE(id.IsNull());
  EXPECT_NO_THROW(id.SetAsInteger(5));
  EXPECT_THROW(ds.First(), EDatabaseError);
  try {
    ds.Append();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on a closed dataset");
  }
}

// Append first posts a pending row that was changed, and cancels one that was not. So the count
// stays 1 after the third Append, and Cancel returns to the posted row.
TEST_F(DataSetTest, AppendPostsAModifiedRowAndCancelsAnUntouchedOne) {
  ds.Open();
  ds.Append();
  ds.FieldByName("ID").SetAsInteger(1);
  ds.Append();  // posts row 1
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.State(), dsInsert);
  EXPECT_TRUE(ds.FieldByName("ID").IsNull());
  ds.Append();  // the untouched row is cancelled
  EXPECT_EQ(ds.RecordCount(), 1);
  ds.Cancel();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
}

// The default expression fills NAME on Append without marking the row modified. Only the explicit
// ID write does that.
TEST_F(DataSetTest, DefaultExpressionsDoNotCountAsChanges) {
  ds.Open();
  ds.FieldByName("NAME").SetDefaultExpression("none");
  ds.Append();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "none");
  EXPECT_FALSE(ds.Modified());
  ds.FieldByName("ID").SetAsInteger(9);
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "none");
}

// The bookmark is taken on row 2 and still finds it after the edit and after moving to First.
// Delete leaves the cursor on the following row. From First, two deletes remove "a" and "c",
// leaving an empty dataset, and a further Delete throws.
TEST_F(DataSetTest, EditCancelDeleteAndBookmarks) {
  ds.Open();
  AddRow(1, "a");
  AddRow(2, "b");
  AddRow(3, "c");
  ds.First();
  ds.Next();
  const TBookmark mark = ds.GetBookmark();
  ds.Edit();
  EXPECT_EQ(ds.State(), dsEdit);
  ds.FieldByName("NAME").SetAsString("B");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "b");
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("B");
  ds.Post();
  ds.First();
  EXPECT_TRUE(ds.BookmarkValid(mark));
  ds.GotoBookmark(mark);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "B");
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "c");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"a", "c"}));
  ds.First();
  ds.Delete();
  ds.Delete();
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());
  try {
    ds.Delete();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on an empty dataset");
  }
}

TEST_F(DataSetTest, EventsInOrder) {
  std::vector<std::string> log;
  // The outer lambda makes one handler per event name. The handler keeps the string literal's
  // pointer, which stays valid for the whole test.
  auto record = [&log](const char* name) { return [&log, name](TDataSet&) { log.emplace_back(name); }; };
  ds.BeforeOpen = record("BeforeOpen");
  ds.AfterOpen = record("AfterOpen");
  ds.BeforeInsert = record("BeforeInsert");
  ds.OnNewRecord = record("OnNewRecord");
  ds.AfterInsert = record("AfterInsert");
  ds.BeforePost = record("BeforePost");
  ds.AfterPost = record("AfterPost");
  ds.BeforeClose = record("BeforeClose");
  ds.AfterClose = record("AfterClose");
  ds.BeforeCancel = record("BeforeCancel");
  ds.AfterCancel = record("AfterCancel");
  ds.Open();
  ds.Append();
  ds.FieldByName("ID").SetAsInteger(1);
  ds.Post();
  ds.Append();
  ds.Close();  // cancels the pending row
  // The second Append leaves an untouched row pending, so Close raises the cancel events before
  // the close events.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeInsert", "OnNewRecord", "AfterInsert",
                                           "BeforePost", "AfterPost", "BeforeInsert", "OnNewRecord", "AfterInsert",
                                           "BeforeCancel", "AfterCancel", "BeforeClose", "AfterClose"}));
}

// The first handler sets the missing required ID and asks for a retry, so the second attempt posts
// and the handler runs once. The second handler answers daAbort, so Post throws EAbort and the row
// stays in insert state.
TEST_F(DataSetTest, PostErrorHandlerMayAbortOrRetry) {
  ds.Open();
  int calls = 0;
  ds.OnPostError = [&](TDataSet& d, const EDatabaseError&, TDataAction& action) {
    ++calls;
    d.FieldByName("ID").SetAsInteger(7);
    action = daRetry;
  };
  ds.Append();
  ds.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 7);
  ds.OnPostError = [](TDataSet&, const EDatabaseError&, TDataAction& action) { action = daAbort; };
  ds.Append();
  ds.FieldByName("NAME").SetAsString("n");
  EXPECT_THROW(ds.Post(), EAbort);
  EXPECT_EQ(ds.State(), dsInsert);
}

// DisableControls is counted, so two disables need two enables before controls are enabled again.
// SetTempState returns the previous state so that RestoreState can put it back.
TEST_F(DataSetTest, ControlsAndTempState) {
  ds.Open();
  EXPECT_FALSE(ds.ControlsDisabled());
  ds.DisableControls();
  ds.DisableControls();
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
  const TDataSetState previous = ds.SetTempState(dsFilter);
  EXPECT_EQ(ds.State(), dsFilter);
  ds.RestoreState(previous);
  EXPECT_EQ(ds.State(), dsBrowse);
}

// OnChange fires once per write. The field's Modified flag is set by a write and cleared by Post.
TEST_F(DataSetTest, FieldChangeMarksRowAndRaisesOnChange) {
  ds.Open();
  int changes = 0;
  ds.FieldByName("NAME").OnChange = [&](TField&) { ++changes; };
  ds.Append();
  EXPECT_FALSE(ds.FieldByName("NAME").Modified());
  ds.FieldByName("NAME").SetAsString("z");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ds.FieldByName("NAME").Modified());
  EXPECT_TRUE(ds.Modified());
  ds.FieldByName("ID").SetAsInteger(1);
  ds.Post();
  EXPECT_FALSE(ds.FieldByName("NAME").Modified());
}

}  // namespace
}  // namespace zam

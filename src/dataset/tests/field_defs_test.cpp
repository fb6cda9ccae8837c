/*
 * Checks the field and index definition collections. TFieldDefs::Add validates the name,
 * case-insensitive uniqueness and the size, and removes the new definition when a check fails.
 * CreateField repeats the type and size checks against a test dataset and copies the required,
 * read-only and fixed attributes, the precision and ADT child definitions onto the new field.
 * Further tests cover default display widths, how display labels are stored, and index definitions
 * that hold either field names or an expression. DatabaseErrorOf turns a thrown EDatabaseError
 * into its message.
 */
#include "dataset/field_defs.h"

#include <gtest/gtest.h>

#include "dataset/bcd_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/field.h"
#include "dataset/index_defs.h"
#include "dataset/object_fields.h"
#include "dataset/string_fields.h"
#include "dataset/tests/vector_dataset.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// Exceptions of any other type are not caught, so they fail the test instead of being reported as
// a message.
template <typename F>
std::string DatabaseErrorOf(F&& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(FieldDefs, AddSetsNameTypeSizeRequired) {
  TFieldDefs defs;
  TFieldDef& s = defs.Add("NAME", ftString, 30, true);
  EXPECT_EQ(s.Name(), "NAME");
  EXPECT_EQ(s.DataType(), ftString);
  EXPECT_EQ(s.Size(), 30);
  EXPECT_TRUE(s.Required());
  EXPECT_TRUE(s.Attributes().Contains(faRequired));
  // Size 0 is not checked and stays 0 (not the type's default).
  TFieldDef& b = defs.Add("B", ftBytes, 0);
  EXPECT_EQ(b.Size(), 0);
  // Setting the type resets precision and size.
  s.SetPrecision(9);
  s.SetDataType(ftBCD);
  EXPECT_EQ(s.Precision(), 0);
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(b.FieldNo(), 2);
}

// After every failed Add the count is still 1. "id" clashes with "ID" because names are compared
// without case. The limits tried are: integers take size 0 only, BCD up to 32, GUID exactly 38,
// and strings no negative size.
TEST(FieldDefs, FailuresRemoveTheNewDefinition) {
  TFieldDefs defs;
  defs.Add("ID", ftInteger);
  struct Case {
    const char* name;
    TFieldType type;
    int size;
    const char* message;
  } cases[] = {
      {"", ftInteger, 0, "Field name missing"},  {"id", ftString, 10, "A component named id already exists"},
      {"X", ftInteger, 4, "Invalid field size"}, {"X", ftBCD, 33, "Invalid field size"},
      {"X", ftGuid, 36, "Invalid field size"},   {"X", ftString, -1, "Invalid field size"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DatabaseErrorOf([&] { defs.Add(c.name, c.type, c.size); }), c.message) << c.name;
    EXPECT_EQ(defs.Count(), 1);
  }
  EXPECT_NO_THROW(defs.Add("G", ftGuid, 38));
  EXPECT_NO_THROW(defs.Add("D", ftBCD, 32));
  EXPECT_EQ(defs.Count(), 3);
}

// The failed rename keeps the old name. Renaming to its own name in another case is allowed, and
// lookups still find it either way.
TEST(FieldDefs, RenameToExistingNameFails) {
  TFieldDefs defs;
  defs.Add("ALPHA", ftInteger);
  TFieldDef& beta = defs.Add("BETA", ftInteger);
  EXPECT_EQ(DatabaseErrorOf([&] { beta.SetName("Alpha"); }), "A component named Alpha already exists");
  EXPECT_EQ(beta.Name(), "BETA");
  beta.SetName("beta");  // its own name in another case
  EXPECT_EQ(defs.IndexOf("BETA"), 1);
  EXPECT_EQ(defs.Find("alpha"), &defs[0]);
}

// Bytes of size 0 and GUID of size 0 get past Add but fail at CreateField. ftUnknown and ftCursor
// cannot become fields at all. No field is left behind after any failure.
TEST(FieldDefs, CreateFieldChecksTypeAndSize) {
  test_support::TVectorDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  defs.Add("B", ftBytes, 0);
  defs.Add("U", ftUnknown);
  defs.Add("C", ftCursor);
  defs.Add("G", ftGuid);  // size 0: accepted by the definition only
  EXPECT_EQ(DatabaseErrorOf([&] { defs[0].CreateField(ds); }), "Invalid field size");
  EXPECT_EQ(DatabaseErrorOf([&] { defs[1].CreateField(ds); }), "Field 'U' is of an unknown type");
  EXPECT_EQ(DatabaseErrorOf([&] { defs[2].CreateField(ds); }), "Field 'C' is of an unknown type");
  EXPECT_EQ(DatabaseErrorOf([&] { defs[3].CreateField(ds); }), "Invalid field size");
  EXPECT_EQ(ds.FieldCount(), 0);
}

// ftFixedChar and the faFixed attribute on a plain string both give FixedChar true, while NAME
// without it stays false. The BCD field takes size and precision separately. The ADT field builds
// one child field per child definition, each bound to the same dataset.
TEST(FieldDefs, CreateFieldCarriesTheDefinition) {
  test_support::TVectorDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  TFieldDef& fixed = defs.Add("CODE", ftFixedChar, 4, true);
  fixed.SetAttributes(TFieldAttributes{faRequired, faReadonly});
  TFieldDef& plain = defs.Add("NAME", ftString, 8);
  TFieldDef& marked = defs.Add("TAG", ftString, 8);
  marked.SetAttributes(TFieldAttributes{faFixed});
  TFieldDef& money = defs.Add("AMT", ftBCD, 2);
  money.SetPrecision(12);
  TFieldDef& adt = defs.Add("POINT", ftADT);
  adt.ChildDefs().Add("X", ftInteger);
  adt.ChildDefs().Add("Y", ftString, 6);
  for (int i = 0; i < defs.Count(); ++i) defs[i].CreateField(ds);

  ASSERT_EQ(ds.FieldCount(), 5);
  auto& code = dynamic_cast<TStringField&>(ds.Fields(0));
  EXPECT_EQ(code.FieldName(), "CODE");
  EXPECT_EQ(code.DataType(), ftFixedChar);
  EXPECT_EQ(code.Size(), 4);
  EXPECT_TRUE(code.Required());
  EXPECT_TRUE(code.ReadOnly());
  EXPECT_TRUE(code.FixedChar());
  EXPECT_FALSE(dynamic_cast<TStringField&>(ds.Fields(1)).FixedChar());
  EXPECT_TRUE(dynamic_cast<TStringField&>(ds.Fields(2)).FixedChar());
  auto& amount = dynamic_cast<TBCDField&>(ds.Fields(3));
  EXPECT_EQ(amount.Precision(), 12);
  EXPECT_EQ(amount.Size(), 2);
  auto& point = dynamic_cast<TADTField&>(ds.Fields(4));
  ASSERT_EQ(point.FieldCount(), 2);
  EXPECT_EQ(point.Fields(1).FieldName(), "Y");
  EXPECT_EQ(point.Fields(1).DataSet(), &ds);
  // (10 + 10 + 6) / 2
  EXPECT_EQ(point.DisplayWidth(), 13);
  (void)plain;
}

// Each case checks the default width, then an explicit width of 3, then that a negative width
// brings the default back.
TEST(FieldDefs, DefaultDisplayWidths) {
  test_support::TVectorDataSet ds;
  struct Case {
    TFieldType type;
    int size;
    int width;
  } cases[] = {
      {ftString, 30, 30},  {ftWideString, 7, 7}, {ftGuid, 38, 38},     {ftBoolean, 0, 5},   {ftDate, 0, 10},
      {ftTime, 0, 10},     {ftDateTime, 0, 18},  {ftTimeStamp, 0, 34}, {ftLargeint, 0, 15}, {ftInteger, 0, 10},
      {ftSmallint, 0, 10}, {ftFloat, 0, 10},     {ftCurrency, 0, 10},  {ftBCD, 4, 10},      {ftFMTBcd, 2, 10},
      {ftBytes, 16, 10},   {ftMemo, 0, 10},      {ftArray, 10, 10},    {ftVariant, 0, 15},  {ftAutoInc, 0, 10},
  };
  int n = 0;
  for (const auto& c : cases) {
    TFieldDef& def = ds.FieldDefs().Add("F" + std::to_string(n++), c.type, c.size);
    TField& f = def.CreateField(ds);
    EXPECT_EQ(f.DisplayWidth(), c.width) << FieldTypeText[c.type];
    f.SetDisplayWidth(3);
    EXPECT_EQ(f.DisplayWidth(), 3);
    f.SetDisplayWidth(-1);
    EXPECT_EQ(f.DisplayWidth(), c.width);
  }
  TFieldDef& bcd = ds.FieldDefs().Add("P", ftBCD, 2);
  bcd.SetPrecision(9);
  // Precision 9 gives width 10, one more than the precision, even though the size is 2.
  EXPECT_EQ(bcd.CreateField(ds).DisplayWidth(), 10);  // precision + 1
  auto& flag = dynamic_cast<TBooleanField&>(ds.FieldDefs().Add("YN", ftBoolean).CreateField(ds));
  flag.SetDisplayValues("Affirmative;No");
  // With display values the width is the longer text, and "Affirmative" has 11 characters.
  EXPECT_EQ(flag.DisplayWidth(), 11);
}

// A label equal to the field name is stored empty, and DisplayName then falls back to the field
// name. That fallback follows a later rename too.
TEST(FieldDefs, DisplayLabelEqualToNameIsStoredEmpty) {
  test_support::TVectorDataSet ds;
  TField& f = ds.FieldDefs().Add("BUILD_TIME", ftDateTime).CreateField(ds);
  f.SetDisplayLabel("BUILD_TIME");
  EXPECT_EQ(f.DisplayLabel(), "");
  EXPECT_EQ(f.DisplayName(), "BUILD_TIME");
  f.SetDisplayLabel("Built");
  EXPECT_EQ(f.DisplayName(), "Built");
  f.SetFieldName("STAMP");
  f.SetDisplayLabel("");
  EXPECT_EQ(f.DisplayName(), "STAMP");
}

// An unnamed index shows "<Primary>" only while ixPrimary is set. SetExpression sets ixExpression
// and clears Fields. SetFields does the reverse and keeps the other options such as
// ixCaseInsensitive. A duplicate index name is detected without case and adds nothing.
TEST(IndexDefs, NamesFieldsExpressionAndDisplayName) {
  TIndexDefs defs;
  TIndexDef& primary = defs.Add("", "ID", TIndexOptions{ixPrimary});
  EXPECT_EQ(primary.DisplayName(), "<Primary>");
  primary.SetOptions(TIndexOptions{});
  EXPECT_EQ(primary.DisplayName(), "");

  TIndexDef& byName = defs.Add("ByName", "NAME;ID", TIndexOptions{ixCaseInsensitive});
  EXPECT_EQ(byName.Fields(), "NAME;ID");
  EXPECT_EQ(byName.Expression(), "");
  byName.SetExpression("UPPER(NAME)");
  EXPECT_TRUE(byName.Options().Contains(ixExpression));
  EXPECT_EQ(byName.Fields(), "");
  EXPECT_EQ(byName.Expression(), "UPPER(NAME)");
  byName.SetFields("NAME");
  EXPECT_FALSE(byName.Options().Contains(ixExpression));
  EXPECT_TRUE(byName.Options().Contains(ixCaseInsensitive));
  EXPECT_EQ(byName.Expression(), "");

  EXPECT_EQ(DatabaseErrorOf([&] { defs.Add("BYNAME", "X", TIndexOptions{}); }),
            "A component named BYNAME already exists");
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.Find("byname"), &byName);
}

}  // namespace
}  // namespace zam

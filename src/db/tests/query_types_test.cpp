/*
 * Checks how declared column types become field types. It tests ColumnTypeFromDeclared directly,
 * then through a table opened with SELECT *, where required flags and the table name are also
 * read. It then tests other statements, which take their types from Qt and open read-only. Fixture
 * tests build their tables with test::RunSql on the scratch file before the query opens them.
 */
#include <gtest/gtest.h>

#include "dataset/bcd_fields.h"
#include "db/column_types.h"
#include "db/tests/query_test_support.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// One row of the mapping table: a declared name plus the type, size and precision expected. For
// BCD types, Size holds the decimal places.
struct DeclaredCase {
  const char* declared;
  TFieldType type;
  int size;
  int precision;
};

TEST(ColumnTypes, DeclaredTypeNames) {
  // Text types take their size from the parentheses, with kDefaultTextSize when the size is
  // missing, zero or unparseable, and ftMemo above 8192. In these rows, decimals become ftFMTBcd
  // once digits pass 18 or places pass 4, except CURRENCY and MONEY at 19 digits. Places are
  // capped at the digits and digits at 64.
  const DeclaredCase cases[] = {
      {"TEXT(40)", ftWideString, 40, 0},
      {"text (12)", ftWideString, 12, 0},
      {"VARCHAR(100)", ftWideString, 100, 0},
      {"CHAR(3)", ftWideString, 3, 0},
      {"NVARCHAR(8)", ftWideString, 8, 0},
      {"CHARACTER VARYING(20)", ftWideString, 20, 0},
      {"TEXT", ftWideString, kDefaultTextSize, 0},
      {"VARCHAR", ftWideString, kDefaultTextSize, 0},
      {"TEXT(0)", ftWideString, kDefaultTextSize, 0},
      {"TEXT(8192)", ftWideString, 8192, 0},
      {"TEXT(8193)", ftMemo, 0, 0},
      {"TEXT(99999999999)", ftWideString, kDefaultTextSize, 0},  // no usable size
      {"LONG", ftInteger, 0, 0},
      {"INTEGER", ftInteger, 0, 0},
      {"int", ftInteger, 0, 0},
      {"SHORT", ftSmallint, 0, 0},
      {"SMALLINT", ftSmallint, 0, 0},
      {"BYTE", ftWord, 0, 0},
      {"TINYINT", ftWord, 0, 0},
      {"COUNTER", ftAutoInc, 0, 0},
      {"COUNTER(1,1)", ftAutoInc, 0, 0},
      {"AUTOINCREMENT", ftAutoInc, 0, 0},
      {"SINGLE", ftFloat, 0, 0},
      {"DOUBLE", ftFloat, 0, 0},
      {"double  precision", ftFloat, 0, 0},
      {"FLOAT", ftFloat, 0, 0},
      {"REAL", ftFloat, 0, 0},
      {"CURRENCY", ftBCD, 4, 19},
      {"MONEY", ftBCD, 4, 19},
      {"DECIMAL(10,2)", ftBCD, 2, 10},
      {"NUMERIC(18, 4)", ftBCD, 4, 18},
      {"DECIMAL(19,2)", ftFMTBcd, 2, 19},
      {"DECIMAL(12,6)", ftFMTBcd, 6, 12},
      {"DECIMAL", ftBCD, 0, 18},
      {"NUMERIC(5,9)", ftFMTBcd, 5, 5},  // places beyond the digits: as many as digits
      {"DECIMAL(200,3)", ftFMTBcd, 3, 64},
      {"DATETIME", ftDateTime, 0, 0},
      {"DATE", ftDateTime, 0, 0},
      {"TIME", ftDateTime, 0, 0},
      {"TIMESTAMP", ftDateTime, 0, 0},
      {"YESNO", ftBoolean, 0, 0},
      {"BIT", ftBoolean, 0, 0},
      {"BOOLEAN", ftBoolean, 0, 0},
      {"MEMO", ftMemo, 0, 0},
      {"LONGTEXT", ftMemo, 0, 0},
      {"LONGBINARY", ftBlob, 0, 0},
      {"BLOB", ftBlob, 0, 0},
      {"GUID", ftGuid, 38, 0},
      {"BIGINT", ftLargeint, 0, 0},
      // Names not listed follow SQLite's affinity rules.
      {"UNSIGNED INTEGER", ftLargeint, 0, 0},
      {"VARYING TEXTISH(30)", ftWideString, 30, 0},
      {"MYBLOBTYPE", ftBlob, 0, 0},
      {"WHATEVER", ftFloat, 0, 0},
  };
  for (const DeclaredCase& c : cases) {
    // Labels any failing expectation with the declared name being checked.
    SCOPED_TRACE(c.declared);
    const TColumnType t = ColumnTypeFromDeclared(c.declared);
    EXPECT_TRUE(t.Known);
    EXPECT_EQ(t.DataType, c.type);
    EXPECT_EQ(t.Size, c.size);
    EXPECT_EQ(t.Precision, c.precision);
  }
  // Empty or blank names are not Known, unlike unlisted names, which still map by affinity.
  EXPECT_FALSE(ColumnTypeFromDeclared("").Known);
  EXPECT_FALSE(ColumnTypeFromDeclared("   ").Known);
}

class QueryTypesTest : public test::QueryTest {};

// A table declared with the Jet type names opens with one field per column
// of the mapped type, size and required flag.
TEST_F(QueryTypesTest, FieldsFromAJetSchema) {
  // Every Jet-style name, a rowid alias, NOT NULL with and without a default, and a column with no
  // type. The table stays empty, so only the schema is read.
  test::RunSql(db_, {R"(CREATE TABLE PER_SAMPLE (
      ID INTEGER PRIMARY KEY,
      GRADE SHORT NOT NULL,
      NAME TEXT(40) NOT NULL,
      NOTE TEXT(40) NOT NULL DEFAULT '',
      FREE TEXT,
      AMT CURRENCY,
      RATE DOUBLE,
      PCT DECIMAL(7,3),
      BIG DECIMAL(24,8),
      SEQ COUNTER NOT NULL,
      CNT LONG,
      FLAGS BYTE,
      OK YESNO,
      WHEN_ DATETIME,
      REMARK MEMO,
      PIC LONGBINARY,
      UID GUID,
      TOTAL BIGINT,
      UNTYPED
  ))"});
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM PER_SAMPLE");
  q.Open();
  EXPECT_TRUE(q.Eof());
  struct Expected {
    const char* name;
    TFieldType type;
    int size;
    bool required;
  };
  // Required means NOT NULL with no default and no database-supplied value. ID is the rowid alias
  // and SEQ is a counter, so neither is required.
  const Expected expected[] = {
      {"ID", ftInteger, 0, false},  // the row id: the database assigns it
      {"GRADE", ftSmallint, 0, true},
      {"NAME", ftWideString, 40, true},
      {"NOTE", ftWideString, 40, false},  // has a default
      {"FREE", ftWideString, 255, false},
      {"AMT", ftBCD, 4, false},
      {"RATE", ftFloat, 0, false},
      {"PCT", ftBCD, 3, false},
      {"BIG", ftFMTBcd, 8, false},
      {"SEQ", ftAutoInc, 0, false},
      {"CNT", ftInteger, 0, false},
      {"FLAGS", ftWord, 0, false},
      {"OK", ftBoolean, 0, false},
      {"WHEN_", ftDateTime, 0, false},
      {"REMARK", ftMemo, 0, false},
      {"PIC", ftBlob, 0, false},
      {"UID", ftGuid, 38, false},
      {"TOTAL", ftLargeint, 0, false},
      {"UNTYPED", ftWideString, 255, false},  // no declared type: Qt's text
  };
  // Fields and FieldDefs match the columns one to one, in declaration order.
  ASSERT_EQ(q.FieldCount(), static_cast<int>(std::size(expected)));
  ASSERT_EQ(q.FieldDefs().Count(), q.FieldCount());
  for (int i = 0; i < q.FieldCount(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    TField& f = q.Fields(i);
    EXPECT_EQ(f.FieldName(), e.name);
    EXPECT_EQ(f.DataType(), e.type);
    EXPECT_EQ(f.Size(), e.size);
    EXPECT_EQ(f.Required(), e.required);
    EXPECT_EQ(q.FieldDefs()[i].Required(), e.required);
  }
  // Precision lives only on the BCD field classes, so the cast checks both the class and the
  // digits: 19 for CURRENCY and 24 from DECIMAL(24,8).
  EXPECT_EQ(dynamic_cast<TBCDField&>(q.FieldByName("AMT")).Precision(), 19);
  EXPECT_EQ(dynamic_cast<TFMTBCDField&>(q.FieldByName("BIG")).Precision(), 24);
  // SELECT * from a single table yields that table's name and a query that can be modified.
  EXPECT_EQ(q.TableName().toStdString(), "PER_SAMPLE");
  EXPECT_TRUE(q.CanModify());
}

// Any other statement takes its types from Qt and cannot be appended to;
// names repeated in a result are made unique.
TEST_F(QueryTypesTest, OtherStatementsAreReadOnlyWithQtTypes) {
  test::RunSql(db_,
                  {"CREATE TABLE T (ID INTEGER, NAME TEXT(10), AMT CURRENCY)", "INSERT INTO T VALUES (1, 'a', 2.5)"});
  TADOQuery q;
  // The column list and WHERE clause make this more than a plain table statement. ID repeated as
  // id differs only in case, so it is renamed id_1.
  SetStatement(q, ado, "SELECT ID, NAME, ID AS id, AMT * 2 FROM T WHERE ID > 0");
  q.Open();
  ASSERT_EQ(q.FieldCount(), 4);
  EXPECT_EQ(q.Fields(0).FieldName(), "ID");
  EXPECT_EQ(q.Fields(2).FieldName(), "id_1");
  EXPECT_EQ(q.Fields(0).DataType(), ftInteger);
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  EXPECT_EQ(q.Fields(1).DataType(), ftWideString);
  // AMT * 2 is 2.5 * 2 = 5.0, read as a float.
  EXPECT_EQ(q.Fields(3).AsFloat(), 5.0);
  EXPECT_TRUE(q.TableName().isEmpty());
  EXPECT_FALSE(q.CanModify());
  try {
    // Append on a read-only query throws with the message below instead of adding a row.
    q.Append();
    FAIL() << "appended to a read-only query";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot modify a read-only dataset");
  }
}

TEST_F(QueryTypesTest, QuotedAndBracketedTableNames) {
  // Doubled double quotes inside a quoted name stand for one quote, so the table is My "Odd" Table
  // and the second column is B"C.
  test::RunSql(db_, {R"(CREATE TABLE "My ""Odd"" Table" (A LONG, "B""C" TEXT(5)))"});
  // Double quotes, brackets and backticks around the name are each accepted, as are lowercase
  // keywords, extra spaces and a trailing semicolon. All three must give the same unquoted name
  // and the column's TEXT(5) size.
  for (const char* statement : {R"(SELECT * FROM "My ""Odd"" Table")", "select  *  from [My \"Odd\" Table] ;",
                                "SELECT * FROM `My \"Odd\" Table`"}) {
    SCOPED_TRACE(statement);
    TADOQuery q;
    SetStatement(q, ado, statement);
    q.Open();
    EXPECT_EQ(q.TableName().toStdString(), "My \"Odd\" Table");
    ASSERT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.Fields(1).FieldName(), "B\"C");
    EXPECT_EQ(q.Fields(1).DataType(), ftWideString);
    EXPECT_EQ(q.Fields(1).Size(), 5);
  }
}

}  // namespace
}  // namespace zam

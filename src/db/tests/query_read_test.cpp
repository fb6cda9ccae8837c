/*
 * Checks how a TADOQuery reads SQLite tables through the fixture's connection. It covers values
 * converted to field types as the cursor moves, Eof, record numbers, bookmarks and lookup by name.
 * It also covers failures that surface as EDatabaseError, and how the query reacts when its
 * connection closes, its statement changes or its connection is destroyed. Each test first builds
 * its table on the scratch file with test::RunSql or test::CreateDatabase. It then calls
 * SetStatement, which attaches the connection and sets the statement, before calling Open or
 * ExecSQL.
 */
#include <gtest/gtest.h>

#include <memory>

#include "dataset/bcd_fields.h"
#include "dataset/date_time.h"
#include "dataset/numeric_fields.h"
#include "db/tests/query_test_support.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

class QueryReadTest : public test::QueryTest {
 protected:
  // Three rows: a full row, a row with NULLs and a zero flag, and a row with a date-only value.
  // The CURRENCY bounds carry up to four decimals so the tests can check scaling.
  void MakeGrades() {
    test::RunSql(db_, {R"(CREATE TABLE PER_LABORAMT (
          GRADE SHORT NOT NULL PRIMARY KEY, SAL_FROM CURRENCY NOT NULL, SAL_TO CURRENCY,
          RATE DOUBLE, MEMO TEXT(40) DEFAULT '', OK YESNO, BUILD_TIME DATETIME))",
                          "INSERT INTO PER_LABORAMT VALUES (1, 0, 26400, 0.115, '基本', 1, '2022-01-05 13:04:05.007')",
                          "INSERT INTO PER_LABORAMT VALUES (2, 26400.01, 27600.5, 0.12, NULL, 0, NULL)",
                          "INSERT INTO PER_LABORAMT VALUES (3, 27600.5001, NULL, NULL, 'x', NULL, '2021-12-31')"});
  }
};

// SELECT * reads every row in order with its values in the field types;
// Eof comes after Next on the last row, which stays current.
TEST_F(QueryReadTest, ReadsEveryRowAndValue) {
  MakeGrades();
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM PER_LABORAMT");
  q.Open();
  ASSERT_TRUE(q.Active());
  ASSERT_FALSE(q.Eof());

  TField& grade = q.FieldByName("GRADE");
  TField& from = q.FieldByName("SAL_FROM");
  TField& to = q.FieldByName("SAL_TO");
  TField& rate = q.FieldByName("RATE");
  TField& memo = q.FieldByName("MEMO");
  TField& ok = q.FieldByName("OK");
  TField& built = q.FieldByName("BUILD_TIME");

  EXPECT_EQ(grade.AsInteger(), 1);
  EXPECT_EQ(from.AsCurrency(), 0);
  // Currency reads scaled by 10000, so 26400 becomes 264000000, and 26400.01 on the next row
  // becomes 264000100.
  EXPECT_EQ(to.AsCurrency(), 264000000);
  EXPECT_DOUBLE_EQ(rate.AsFloat(), 0.115);
  EXPECT_EQ(memo.AsWideString(), u"基本");
  EXPECT_TRUE(ok.AsBoolean());
  std::int32_t day = 0, ms = 0;
  ASSERT_TRUE(SplitDateTime(built.AsDateTime(), day, ms));
  EXPECT_EQ(day, EncodeDayNumber({2022, 1, 5}));
  // Milliseconds since midnight: 13:04:05.007 gives ((13*60+4)*60+5)*1000+7 = 47045007.
  EXPECT_EQ(ms, ((13 * 60 + 4) * 60 + 5) * 1000 + 7);
  EXPECT_EQ(q.RecNo(), 1);

  q.Next();
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(grade.AsInteger(), 2);
  EXPECT_EQ(from.AsCurrency(), 264000100);
  EXPECT_EQ(to.AsCurrency(), 276005000);
  // A stored NULL reads as null, while a stored 0 in a YESNO column is false and not null.
  EXPECT_TRUE(memo.IsNull());
  EXPECT_FALSE(ok.AsBoolean());
  EXPECT_FALSE(ok.IsNull());
  EXPECT_TRUE(built.IsNull());
  EXPECT_TRUE(built.AsVariant().IsNull());

  q.Next();
  EXPECT_EQ(grade.AsInteger(), 3);
  EXPECT_EQ(from.AsCurrency(), 276005001);
  EXPECT_TRUE(to.IsNull());
  EXPECT_TRUE(rate.IsNull());
  EXPECT_TRUE(ok.IsNull());
  // Text holding only a date reads as that day at midnight, so the millisecond part is 0.
  EXPECT_EQ(built.AsDateTime(), JoinDateTime(EncodeDayNumber({2021, 12, 31}), 0));

  // Next past the last row sets Eof without leaving the row. The fields keep the last row's
  // values, and a second Next changes nothing.
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(grade.AsInteger(), 3);  // still on the last row
  q.Next();
  EXPECT_TRUE(q.Eof());

  // First rewinds from Eof to the first row, and RecordCount counts all three rows.
  q.First();
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(grade.AsInteger(), 1);
  EXPECT_EQ(q.RecordCount(), 3);
  q.Close();
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.FieldCount(), 0);  // fields made at open go with the close
}

// An empty result still builds one field per column, each reading as null, and has no bookmark to
// give.
TEST_F(QueryReadTest, EmptyTableIsAtItsEndAtOnce) {
  test::RunSql(db_, {"CREATE TABLE T (A LONG)"});
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM T");
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_EQ(q.FieldCount(), 1);
  EXPECT_TRUE(q.Fields(0).IsNull());
  EXPECT_TRUE(q.GetBookmark().empty());
}

TEST_F(QueryReadTest, FieldByNameIgnoresCase) {
  MakeGrades();
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM PER_LABORAMT");
  q.Open();
  // Lookup ignores case and returns the same TField object, so both names give one address. The
  // seventh column is index 6.
  EXPECT_EQ(&q.FieldByName("sal_from"), &q.FieldByName("SAL_FROM"));
  EXPECT_EQ(&q.FieldByName("Build_Time"), &q.Fields(6));
  // FindField reports a missing name with nullptr, while FieldByName throws EDatabaseError with a
  // message naming the field.
  EXPECT_EQ(q.FindField("NO_SUCH"), nullptr);
  try {
    q.FieldByName("NO_SUCH");
    FAIL() << "found a field that does not exist";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'NO_SUCH' not found");
  }
}

// The read tool hands the query to the copy: bookmarks and moving back.
TEST_F(QueryReadTest, BookmarksAndMovingBack) {
  // A recursive CTE fills T with 1 to 300 in order, so the value in A equals its row number.
  test::RunSql(db_, {"CREATE TABLE T (A LONG)",
                        "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300) "
                        "INSERT INTO T SELECT I FROM N"});
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM T");
  q.Open();
  // MoveBy counts from the current row: from row 1, 256 steps reach the row holding 257.
  q.MoveBy(256);
  EXPECT_EQ(q.Fields(0).AsInteger(), 257);
  const TBookmark at257 = q.GetBookmark();
  q.Prior();
  const TBookmark at256 = q.GetBookmark();
  // CompareBookmarks gives -1 when the first bookmark is the earlier row.
  EXPECT_EQ(q.CompareBookmarks(at256, at257), -1);
  EXPECT_TRUE(q.BookmarkValid(at257));
  q.Last();
  EXPECT_EQ(q.Fields(0).AsInteger(), 300);
  // GotoBookmark after Last returns to the saved row, and RecNo follows it.
  q.GotoBookmark(at257);
  EXPECT_EQ(q.Fields(0).AsInteger(), 257);
  EXPECT_EQ(q.RecNo(), 257);
  // A bookmark of the right length that names no row of this result is reported invalid, while a
  // malformed one makes GotoBookmark throw.
  EXPECT_FALSE(q.BookmarkValid(TBookmark("\0\0\0\0\0\0\x10\0", 8)));
  EXPECT_THROW(q.GotoBookmark(TBookmark("junk")), EDatabaseError);
}

// SQLite keeps any value in any column: stored values are converted to the
// field's type, and one that the type cannot hold fails the move to its row.
TEST_F(QueryReadTest, StoredValuesOfOtherClasses) {
  // Row one stores other storage classes: padded text, a real in a SHORT, a real day count,
  // currency as text, the word true, and a number wider than TEXT(3). Row three holds text that is
  // no integer.
  test::RunSql(
      db_, {"CREATE TABLE T (N LONG, S SHORT, D DATETIME, C CURRENCY, B YESNO, X TEXT(3))",
            "INSERT INTO T VALUES (' 12 ', 7.0, 1.25, '12.34', 'true', 123456)",
            "INSERT INTO T VALUES (1, 2, 3, 4, 5, 'ok')", "INSERT INTO T VALUES ('abc', 1, NULL, NULL, NULL, NULL)",
            "INSERT INTO T VALUES (4, 1, NULL, NULL, NULL, NULL)"});
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM T");
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 12);
  EXPECT_EQ(q.FieldByName("S").AsInteger(), 7);
  EXPECT_EQ(q.FieldByName("D").AsDateTime(), 1.25);  // days since 1899-12-30
  // The text '12.34' becomes 12.34 * 10000 = 123400.
  EXPECT_EQ(q.FieldByName("C").AsCurrency(), 123400);
  EXPECT_TRUE(q.FieldByName("B").AsBoolean());
  EXPECT_EQ(q.FieldByName("X").AsString(), "123");  // a text field's size cuts
  q.Next();
  EXPECT_TRUE(q.FieldByName("B").AsBoolean());  // any non-zero number
  try {
    // Converting the third row fails inside Next, so the cursor stays on the second row instead of
    // landing on an unreadable one.
    q.Next();
    FAIL() << "read 'abc' as an integer";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Invalid value for field 'N'");
  }
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 1);  // still on the row before

  // 40000 does not fit a SHORT field, so reading the first row during Open fails, and the query
  // never becomes active.
  test::RunSql(db_, {"CREATE TABLE U (S SHORT)", "INSERT INTO U VALUES (40000)"});
  TADOQuery u;
  SetStatement(u, ado, "SELECT * FROM U");
  EXPECT_THROW(u.Open(), EDatabaseError);  // out of the type's range
  EXPECT_FALSE(u.Active());
}

TEST_F(QueryReadTest, FailedStatementsRaiseTheDatabaseMessage) {
  test::CreateDatabase(db_);
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM NO_SUCH_TABLE");
  try {
    q.Open();
    FAIL() << "opened a missing table";
  } catch (const EDatabaseError& e) {
    // The raised message carries SQLite's own text but must not contain the password from the
    // connection string.
    EXPECT_NE(std::string(e.what()).find("no such table: NO_SUCH_TABLE"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find(kDefaultDatabasePassword), std::string::npos);
  }
  // A failed Open leaves the query closed, with no fields.
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.FieldCount(), 0);

  q.SQL().Clear();
  q.SQL().Add("DELETE FROM NO_SUCH_TABLE");
  // ExecSQL raises the same way, and Open refuses a statement that yields no result set.
  EXPECT_THROW(q.ExecSQL(), EDatabaseError);
  q.SQL().Clear();
  q.SQL().Add("DELETE FROM T");
  EXPECT_THROW(q.Open(), EDatabaseError);  // "CommandText does not return a result set"
}

// Opening and executing on a closed connection connect it first; without a
// connection they fail.
TEST_F(QueryReadTest, ClosedConnectionIsConnectedFirst) {
  // T gets two rows, and the fixture's connection starts disconnected.
  test::CreateDatabase(db_, 2);
  {
    TADOQuery q;
    SetStatement(q, ado, "SELECT * FROM T");
    ASSERT_FALSE(ado.Connected());
    q.Open();
    EXPECT_TRUE(ado.Connected());
    EXPECT_EQ(q.RecordCount(), 2);
    // Disconnecting closes the query first.
    ado.Close();
    // Closing the connection closed the open query.
    EXPECT_FALSE(q.Active());

    SetStatement(q, ado, "DELETE FROM T WHERE ID = 1");
    // ExecSQL reconnects the closed connection and returns the rows affected: one, then zero,
    // because ID 1 is already gone.
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_TRUE(ado.Connected());
    EXPECT_EQ(q.ExecSQL(), 0);  // the prepared statement again
  }
  ado.Close();
  // After the connection closes, test::CountRows sees one of the two rows left.
  EXPECT_EQ(test::CountRows(db_), 1);

  TADOQuery lone;
  lone.SQL().Add("SELECT * FROM T");
  // With no connection set, both Open and ExecSQL throw.
  EXPECT_THROW(lone.Open(), EDatabaseError);
  EXPECT_THROW(lone.ExecSQL(), EDatabaseError);
}

TEST_F(QueryReadTest, ChangingTheStatementClosesTheQuery) {
  test::CreateDatabase(db_, 1);
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM T");
  q.Open();
  // Adding a line to an open query's SQL closes it, and Text ends each line with a newline.
  q.SQL().Add("WHERE ID = 1");
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.SQL().Text(), "SELECT * FROM T\nWHERE ID = 1\n");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_FALSE(q.CanModify());  // not a plain table statement
  // Clearing the statement closes the query as well.
  q.SQL().Clear();
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.SQL().Count(), 0);
}

// A connection destroyed before its query: the query lets go of it.
TEST_F(QueryReadTest, ConnectionFreedBeforeTheQuery) {
  test::CreateDatabase(db_, 1);
  // Held on the heap so the query outlives the connection created in the inner scope.
  auto query = std::make_unique<TADOQuery>();
  {
    TADOConnection other;
    other.SetConnectionString(ado.ConnectionString());
    SetStatement(*query, other, "SELECT * FROM T");
    query->Open();
  }
  // Destroying other closed the query and cleared its connection pointer, so a new Open has
  // nothing to connect with.
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->Connection(), nullptr);
  EXPECT_THROW(query->Open(), EDatabaseError);
  // Destroying the query afterwards must not reach back to the freed connection.
  query.reset();
}

}  // namespace
}  // namespace zam

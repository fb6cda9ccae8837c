/*
 * Tests appending rows through TADOQuery to an SQLite file set up by the QueryTest fixture,
 * checking results through a separate connection with Select. A query opened on SELECT * enters
 * insert state with Append, and its fields are set through typed setters or SetAsVariant. Post
 * writes an INSERT that names only the columns that were set, so unset columns take the table
 * default, and the posted row stays in the query. The cases cover transactions, exact round trips
 * of currency and date-time values, conversion and range errors, refused and cancelled rows,
 * tables without row ids, quoted identifiers, and wide text stored as Qt's own driver stores it.
 * ParseIsoDateTime and FormatIsoDateTime, the text form of DATETIME columns, are tested last.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dataset/date_time.h"
#include "dataset/variant.h"
#include "db/column_values.h"
#include "db/iso_date_time.h"
#include "db/tests/query_test_support.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

using test::RunSql;
using test::Select;

// The column types are named as the update's tables declare them. SQLite accepts any type name,
// and the query maps these names to field types, so GRADE is a smallint and NOTE holds 10
// characters.
constexpr char kGrades[] = R"(CREATE TABLE PER_LABORAMT (
    GRADE SHORT NOT NULL PRIMARY KEY, SAL_FROM CURRENCY NOT NULL, SAL_TO CURRENCY,
    RATE DOUBLE, MEMO TEXT(40) DEFAULT '', KIND LONG DEFAULT 7, NOTE TEXT(10), BUILD_TIME DATETIME))";

class QueryInsertTest : public test::QueryTest {
 protected:
  // Appends one grade through the variant form, as the update copies rows.
  static void AppendGrade(TADOQuery& q, int grade, std::int64_t from, double buildTime) {
    q.Append();
    // Field names are matched without regard to case, so "grade" finds GRADE.
    q.FieldByName("grade").SetAsVariant(TVariant::FromSmallint(static_cast<std::int16_t>(grade)));
    // A currency variant holds the amount in ten-thousandths: `from` = 1 reads back as 0.0001.
    q.FieldByName("sal_from").SetAsVariant(TVariant::FromCurrency(from));
    // SAL_TO is set to null explicitly. MEMO, KIND and NOTE are never set, so the insert leaves
    // them out.
    q.FieldByName("SAL_TO").SetAsVariant(TVariant::Null());
    q.FieldByName("BUILD_TIME").SetAsVariant(TVariant::FromDate(buildTime));
    q.Post();
  }
  // Counts through a second connection, which sees only committed rows.
  int Count(const char* table = "PER_LABORAMT") {
    return Select(db_, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).at(0).at(0).toInt();
  }
};

// The update's road: inside a transaction, delete, open, append and post;
// rolled back nothing changes, committed the rows are there.
TEST_F(QueryInsertTest, InsertsInsideTheTransaction) {
  RunSql(db_, {kGrades, "INSERT INTO PER_LABORAMT (GRADE, SAL_FROM) VALUES (99, 1)"});
  // The day 2022-01-05 is joined with milliseconds since midnight: (13*60+4)*60+5 = 47045 seconds,
  // times 1000 plus 7, gives 47045007.
  const double stamp = JoinDateTime(EncodeDayNumber({2022, 1, 5}), ((13 * 60 + 4) * 60 + 5) * 1000 + 7);
  // Both passes use the same table. Rollback runs first, so the commit pass still starts from the
  // single row with grade 99.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    ado.Open();
    ado.BeginTrans();
    TADOQuery q;
    SetStatement(q, ado, "DELETE FROM PER_LABORAMT");
    // The delete runs through the same query object, which is then given the SELECT and reopened.
    q.ExecSQL();
    SetStatement(q, ado, "SELECT * FROM PER_LABORAMT");
    q.Open();
    EXPECT_TRUE(q.Eof());
    // Grade g gets 10,000,000*g + 1 ten-thousandths, which reads back as 1000*g + 0.0001.
    for (int g = 1; g <= 3; ++g) AppendGrade(q, g, 10000LL * g * 1000 + 1, stamp);
    EXPECT_EQ(q.FieldByName("GRADE").AsInteger(), 3);  // on the posted row
    EXPECT_EQ(Count(), 1);                             // a second connection sees nothing yet
    if (commit) {
      ado.CommitTrans();
    } else {
      ado.RollbackTrans();
    }
    q.Close();
    // Both the query and the connection are closed before the check, and the next pass opens the
    // connection again.
    ado.Close();
    const auto rows = Select(db_, "SELECT GRADE, SAL_FROM, SAL_TO, MEMO, KIND, NOTE, BUILD_TIME FROM PER_LABORAMT");
    if (!commit) {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0][0].toInt(), 99);
      continue;
    }
    ASSERT_EQ(rows.size(), 3u);
    for (int g = 1; g <= 3; ++g) {
      const auto& row = rows[static_cast<std::size_t>(g - 1)];
      EXPECT_EQ(row[0].toInt(), g);
      EXPECT_EQ(row[1].toDouble(), 1000.0 * g + 0.0001);
      EXPECT_TRUE(row[2].isNull());
      EXPECT_EQ(row[3].toString(), "");  // left out: the column's default
      EXPECT_EQ(row[4].toInt(), 7);
      EXPECT_TRUE(row[5].isNull());
      // DATETIME values are stored as ISO text with three fraction digits.
      EXPECT_EQ(row[6].toString(), "2022-01-05 13:04:05.007");
    }
  }
}

// Date-times and amounts read back exactly.
TEST_F(QueryInsertTest, DateTimeAndCurrencyRoundTrip) {
  RunSql(db_, {"CREATE TABLE V (ID INTEGER PRIMARY KEY, AMT CURRENCY, DT DATETIME, PCT DECIMAL(9,2))"});
  // Amounts in ten-thousandths: zero, plus and minus one, whole amounts such as 26400 * 10000, and
  // large values up to sixteen digits.
  const std::int64_t amounts[] = {0,
                                  1,
                                  -1,
                                  125000,
                                  123456789,
                                  99999999999999,
                                  -99999999999999,
                                  26400 * 10000LL,
                                  922337203685477LL,
                                  3,
                                  5000,
                                  1234567890123456LL};
  std::vector<double> times;
  // The times cover midnight, the last millisecond of a day, a day before 1899-12-30 (the date a
  // bare time parses to), the first and last years that can be written, and a leap day.
  for (const auto& [date, ms] : std::vector<std::pair<TDateParts, std::int32_t>>{{{2022, 1, 5}, 0},
                                                                                 {{2022, 1, 5}, 86399999},
                                                                                 {{1899, 12, 29}, 6 * 3600000},
                                                                                 {{1, 1, 1}, 1},
                                                                                 {{9999, 12, 31}, 86399999},
                                                                                 {{2000, 2, 29}, 12345678}}) {
    times.push_back(JoinDateTime(EncodeDayNumber(date), ms));
  }
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM V");
  q.Open();
  for (std::size_t i = 0; i < std::size(amounts); ++i) {
    q.Append();
    q.FieldByName("AMT").SetAsCurrency(amounts[i]);
    // PCT is DECIMAL(9,2). It receives the amount's remainder below 10^8 ten-thousandths and keeps
    // only two decimals.
    q.FieldByName("PCT").SetAsCurrency(amounts[i] % 100000000);
    q.FieldByName("DT").SetAsDateTime(times[i % times.size()]);
    q.Post();
  }
  q.Close();
  q.Open();
  for (std::size_t i = 0; i < std::size(amounts); ++i, q.Next()) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("AMT").AsCurrency(), amounts[i]);
    const std::int64_t pct = amounts[i] % 100000000;
    // The expected value rounds to whole hundredths, with halves going away from zero. For
    // 123456789 the remainder 23456789 ends in 89, so 23456700 + 100 = 23456800. A remainder
    // ending in 0 to 49, or -1 to -49, only loses those digits.
    EXPECT_EQ(q.FieldByName("PCT").AsCurrency(),
              pct / 100 * 100 + ((pct % 100) >= 50 ? 100 : 0) - ((pct % 100) <= -50 ? 100 : 0));
    // Date-times come back as exactly the same double.
    EXPECT_EQ(q.FieldByName("DT").AsDateTime(), times[i % times.size()]);
  }
  EXPECT_TRUE(q.Eof());
  // Whole amounts are stored as integers, others as reals.
  const auto rows = Select(db_, "SELECT typeof(AMT), DT FROM V ORDER BY ID");
  // Row 7 holds 26400 * 10000, a whole number of units, stored as an integer. Row 1 holds one
  // ten-thousandth, stored as a real.
  EXPECT_EQ(rows[7][0].toString(), "integer");
  EXPECT_EQ(rows[1][0].toString(), "real");
  // Rows 2 and 3 use times[2] and times[3], which show six hours on 1899-12-29 and one millisecond
  // on the first day of year 1.
  EXPECT_EQ(rows[2][1].toString(), "1899-12-29 06:00:00.000");
  EXPECT_EQ(rows[3][1].toString(), "0001-01-01 00:00:00.001");
}

// A value the column cannot take: the field's own conversion fails, the
// row keeps its value, and the post still works afterwards.
TEST_F(QueryInsertTest, ValuesTheColumnCannotTake) {
  RunSql(db_, {kGrades});
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM PER_LABORAMT");
  q.Open();
  q.Append();
  TField& kind = q.FieldByName("KIND");
  // A valid value is set first, so the test can show that every failure below leaves it in place.
  kind.SetAsVariant(TVariant::FromInteger(5));
  struct Bad {
    const char* field;
    TVariant value;
    const char* message;
  };
  // The rows are text that is not wholly a number, a value outside GRADE's smallint range,
  // non-numeric currency text, and an unparsable date. Each one raises an error that names the
  // field.
  const Bad bad[] = {
      {"KIND", TVariant::FromAnsi("abc"), "Invalid value for field 'KIND'"},
      {"KIND", TVariant::FromWide(u"12x"), "Invalid value for field 'KIND'"},
      {"GRADE", TVariant::FromInteger(70000),
       "70000 is not a valid value for field 'GRADE'. The allowed range is -32768 to 32767"},
      {"SAL_FROM", TVariant::FromAnsi("many"), "Invalid value for field 'SAL_FROM'"},
      {"BUILD_TIME", TVariant::FromAnsi("not a date"), "Invalid value for field 'BUILD_TIME'"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.field);
    try {
      q.FieldByName(b.field).SetAsVariant(b.value);
      // FAIL ends the test, so the first bad value that is accepted stops the remaining rows.
      FAIL() << "took a value it cannot hold";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
  EXPECT_EQ(kind.AsInteger(), 5);
  kind.SetAsVariant(TVariant::FromAnsi("42"));  // a text that is a number converts
  EXPECT_EQ(kind.AsInteger(), 42);
  q.FieldByName("NOTE").SetAsVariant(TVariant::FromAnsi("0123456789ABC"));
  EXPECT_EQ(q.FieldByName("NOTE").AsString(), "0123456789");  // cut to TEXT(10)

  // Required columns (NOT NULL without a default) must be set.
  try {
    // KIND has a default and NOTE may be null, but GRADE and SAL_FROM are NOT NULL with no
    // default, so Post refuses. GRADE is the field named.
    q.Post();
    FAIL() << "posted without the required fields";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'GRADE' must have a value");
  }
  // The refused post leaves the row in insert state with its values, so it can be completed and
  // posted.
  EXPECT_EQ(q.State(), dsInsert);
  q.FieldByName("GRADE").SetAsInteger(1);
  // A currency of 5 means five ten-thousandths, which reads back as 0.0005.
  q.FieldByName("SAL_FROM").SetAsVariant(TVariant::FromCurrency(5));
  q.Post();
  const auto rows = Select(db_, "SELECT GRADE, SAL_FROM, KIND, NOTE FROM PER_LABORAMT");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1].toDouble(), 0.0005);
  EXPECT_EQ(rows[0][2].toInt(), 42);
  EXPECT_EQ(rows[0][3].toString(), "0123456789");
}

// A row the database refuses raises its message and stays pending; a
// cancelled row is not inserted.
TEST_F(QueryInsertTest, RefusedAndCancelledRows) {
  RunSql(db_, {kGrades});
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM PER_LABORAMT");
  q.Open();
  AppendGrade(q, 1, 10, 0);
  q.Append();
  q.FieldByName("GRADE").SetAsInteger(1);
  q.FieldByName("SAL_FROM").SetAsInteger(1);
  try {
    // GRADE 1 already belongs to the row appended above, so SQLite's unique constraint refuses it,
    // and that message is passed on.
    q.Post();
    FAIL() << "inserted a duplicate key";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: PER_LABORAMT.GRADE"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(q.State(), dsInsert);
  EXPECT_EQ(q.FieldByName("GRADE").AsInteger(), 1);
  q.FieldByName("GRADE").SetAsInteger(2);
  q.Post();  // the same columns: the prepared insert again
  q.Append();
  q.FieldByName("GRADE").SetAsInteger(3);
  q.Cancel();
  // Cancel drops the appended row, and the query returns to the last posted row.
  EXPECT_EQ(q.FieldByName("GRADE").AsInteger(), 2);
  q.Append();  // nothing set: ends as a cancel
  q.Append();
  q.FieldByName("GRADE").SetAsInteger(4);
  q.FieldByName("SAL_FROM").SetAsVariant(TVariant::FromDouble(0.5));
  q.FieldByName("RATE").SetAsFloat(0.0517);
  q.Post();  // other columns: a new insert
  const auto rows = Select(db_, "SELECT GRADE, RATE FROM PER_LABORAMT ORDER BY GRADE");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0].toInt(), 4);
  EXPECT_EQ(rows[2][1].toDouble(), 0.0517);
  // The query holds the rows it read and posted.
  q.First();
  // Three rows are held: grade 1 from AppendGrade and the posts with grades 2 and 4. Neither the
  // refused nor the cancelled row is among them.
  EXPECT_EQ(q.RecordCount(), 3);
  // This query only appends rows. Edit and Delete raise EDatabaseError.
  EXPECT_THROW(q.Edit(), EDatabaseError);
  EXPECT_THROW(q.Delete(), EDatabaseError);
}

// Unset columns take the database's default; an INTEGER PRIMARY KEY is
// assigned by the database; a row with nothing set gets every default.
TEST_F(QueryInsertTest, UnsetColumnsTakeTheDefault) {
  RunSql(db_, {"CREATE TABLE D (ID INTEGER PRIMARY KEY, A LONG NOT NULL DEFAULT 3, B TEXT(5) DEFAULT 'x', "
               "C DATETIME DEFAULT '2000-01-01 00:00:00.000', E LONG)"});
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM D");
  q.Open();
  q.Append();
  q.FieldByName("E").SetAsInteger(9);
  // Only E is named in the insert, so the database assigns ID, and A, B and C take their defaults.
  q.Post();
  // The posted row is read back from the table, defaults included.
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("A").AsInteger(), 3);
  EXPECT_EQ(q.FieldByName("B").AsString(), "x");
  q.Append();
  q.FieldByName("B").Clear();  // set to null: NULL is stored
  q.Post();
  // Nothing set: Append then Post inserts a row of defaults.
  q.Append();
  q.FieldByName("A").SetAsInteger(1);
  // Clearing A after setting it leaves A explicitly NULL rather than unset. The insert names A,
  // and NOT NULL refuses the value.
  q.FieldByName("A").Clear();
  EXPECT_THROW(q.Post(), EDatabaseError);  // NOT NULL refuses the NULL
  q.Cancel();
  q.Close();
  // Reopening reads the table itself: two rows, without the refused third.
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  q.First();
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("A").AsInteger(), 3);
  EXPECT_EQ(q.FieldByName("B").AsString(), "x");
  // C's default text is parsed back into a date-time.
  EXPECT_EQ(q.FieldByName("C").AsDateTime(), JoinDateTime(EncodeDayNumber({2000, 1, 1}), 0));
  EXPECT_EQ(q.FieldByName("E").AsInteger(), 9);
  q.Next();
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 2);
  EXPECT_TRUE(q.FieldByName("B").IsNull());
  EXPECT_TRUE(q.FieldByName("E").IsNull());
}

// Without row ids the query keeps the values that were set.
TEST_F(QueryInsertTest, TableWithoutRowIds) {
  // W has no row id at all. In R, a column named ROWID takes that name, so the table's row id
  // cannot be read through it. In both tables the query keeps the values as posted.
  RunSql(db_, {"CREATE TABLE W (K LONG PRIMARY KEY, A LONG DEFAULT 3) WITHOUT ROWID",
               "CREATE TABLE R (ROWID TEXT(5), A LONG DEFAULT 3)"});
  for (const char* table : {"W", "R"}) {
    SCOPED_TRACE(table);
    TADOQuery q;
    SetStatement(q, ado, std::string("SELECT * FROM ") + table);
    q.Open();
    for (int k = 1; k <= 2; ++k) {
      q.Append();
      q.Fields(0).SetAsInteger(k);
      q.Post();
    }
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
    EXPECT_TRUE(q.Fields(1).IsNull());  // the default is not known here
    q.First();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    q.Close();
    q.Open();
    // After reopening, the rows come from the table, where the default 3 was stored.
    EXPECT_EQ(q.Fields(1).AsInteger(), 3);
  }
}

TEST_F(QueryInsertTest, AllDefaultsRow) {
  RunSql(db_, {"CREATE TABLE D (ID INTEGER PRIMARY KEY, A LONG DEFAULT 3)"});
  TADOQuery q;
  SetStatement(q, ado, "SELECT * FROM D");
  q.Open();
  q.Append();
  q.Post();  // Post stores even an unmodified row
  const auto rows = Select(db_, "SELECT ID, A FROM D");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1].toInt(), 3);
}

// Table and column names are quoted identifiers in the generated insert.
TEST_F(QueryInsertTest, IdentifiersWithQuotes) {
  // The names hold a double quote, a space, a single quote, and a tail that reads like a second
  // statement. The generated insert must quote them, so nothing after the ';' runs and table X
  // survives.
  RunSql(db_,
         {R"(CREATE TABLE "T""1; DROP TABLE X" ("A""B" LONG, "C D" TEXT(5), [E'F] LONG))", "CREATE TABLE X (Y LONG)"});
  TADOQuery q;
  SetStatement(q, ado, R"(SELECT * FROM "T""1; DROP TABLE X")");
  q.Open();
  ASSERT_EQ(q.FieldCount(), 3);
  // Field names keep the quote unescaped, and FieldByName matches "a\"b" without regard to case.
  EXPECT_EQ(q.Fields(0).FieldName(), "A\"B");
  q.Append();
  q.FieldByName("a\"b").SetAsInteger(5);
  q.FieldByName("C D").SetAsString("it's");
  q.FieldByName("E'F").SetAsInteger(6);
  q.Post();
  const auto rows = Select(db_, R"(SELECT "A""B", "C D", "E'F" FROM "T""1; DROP TABLE X")");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toInt(), 5);
  EXPECT_EQ(rows[0][1].toString(), "it's");
  EXPECT_EQ(rows[0][2].toInt(), 6);
  EXPECT_EQ(Select(db_, "SELECT COUNT(*) FROM X").size(), 1u);  // still there
  // QuoteIdentifier doubles each double quote and wraps the result in double quotes, so two quotes
  // inside become four.
  EXPECT_EQ(QuoteIdentifier(QStringLiteral("a\"\"b")).toStdString(), "\"a\"\"\"\"b\"");
}

// Wide texts are stored as Qt's driver stores the same QString (bound as
// UTF-16): ASCII ones, which go in as UTF-8, and the others, surrogate
// pairs, a lone surrogate and a zero unit included.
TEST_F(QueryInsertTest, WideTextsAsQtStoresThem) {
  // The texts are: empty, ASCII, one with a zero unit inside (built with an explicit length), CJK,
  // a surrogate pair followed by x, a lone high surrogate, and DEL beside U+0080.
  const std::vector<WideString> texts = {u"",    u"abc",    WideString(u"a\0b", 3), u"中文",
                                         u"𠮷x", u"\xD800", u"ab\x7F\x80"};
  RunSql(db_, {"CREATE TABLE T (N INTEGER, NOTE TEXT(10))", "CREATE TABLE REF (N INTEGER, NOTE TEXT(10))"});
  {
    // A reference table is filled through Qt's own SQLite driver, with each text bound as a
    // QString. That connection is removed before the query under test opens.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "zam.test.ref");
    db.setDatabaseName(QString::fromStdString(db_));
    ASSERT_TRUE(db.open());
    QSqlQuery insert(db);
    ASSERT_TRUE(insert.prepare("INSERT INTO REF VALUES (?, ?)"));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      insert.bindValue(0, static_cast<int>(i));
      insert.bindValue(1, QString::fromStdU16String(texts[i]));
      ASSERT_TRUE(insert.exec());
    }
    insert.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase("zam.test.ref");
  {
    ado.Open();
    TADOQuery q;
    SetStatement(q, ado, "SELECT * FROM T");
    q.Open();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      q.Append();
      q.FieldByName("N").SetAsInteger(static_cast<std::int32_t>(i));
      q.FieldByName("NOTE").SetAsWideString(texts[i]);
      q.Post();
    }
  }
  // hex and typeof compare the stored bytes and the storage class of each pair. Any difference in
  // encoding, zero units or lone surrogates shows up here.
  const auto rows = Select(db_,
                           "SELECT hex(T.NOTE), typeof(T.NOTE), hex(REF.NOTE), typeof(REF.NOTE) "
                           "FROM T JOIN REF USING (N) ORDER BY N");
  ASSERT_EQ(rows.size(), texts.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0].toString(), rows[i][2].toString()) << i;
    EXPECT_EQ(rows[i][1].toString(), rows[i][3].toString()) << i;
  }
  // "abc" is stored as its three UTF-8 bytes.
  EXPECT_EQ(rows[1][0].toString(), "616263");
}

TEST(IsoDateTime, ParsesTheStoredForms) {
  struct Case {
    const char* text;
    bool ok;
    TDateParts date;
    std::int32_t ms;
  };
  // Accepted forms: a space or a T between date and time, blanks around the text, one to three
  // fraction digits (further digits are dropped, so .0079 gives 7 ms), no seconds, a date alone,
  // or a time alone on 1899-12-30. Refused: an impossible date or hour, unpadded fields, a dot
  // with no digits, trailing text, and the empty string.
  const Case cases[] = {
      {"2022-01-05 13:04:05.007", true, {2022, 1, 5}, 47045007},
      {" 2022-01-05T13:04:05.5 ", true, {2022, 1, 5}, 47045500},
      {"2022-01-05 13:04:05.0079", true, {2022, 1, 5}, 47045007},
      {"2022-01-05 13:04", true, {2022, 1, 5}, 47040000},
      {"2022-01-05", true, {2022, 1, 5}, 0},
      {"13:04:05", true, {1899, 12, 30}, 47045000},
      {"2022-02-30", false, {}, 0},
      {"2022-01-05 24:00:00", false, {}, 0},
      {"2022-1-5", false, {}, 0},
      {"2022-01-05 13:04:05.", false, {}, 0},
      {"2022-01-05x", false, {}, 0},
      {"", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t day = 0, ms = 0;
    ASSERT_EQ(ParseIsoDateTime(c.text, day, ms), c.ok);
    // The outputs of a refused text are not checked.
    if (!c.ok) continue;
    EXPECT_EQ(day, EncodeDayNumber(c.date));
    EXPECT_EQ(ms, c.ms);
  }
  std::string text;
  // Day number 0 falls in year 0 and cannot be formatted. 9999-12-31 at its last millisecond
  // formats in full.
  EXPECT_FALSE(FormatIsoDateTime(0, 0, text));  // year 0
  EXPECT_TRUE(FormatIsoDateTime(EncodeDayNumber({9999, 12, 31}), 86399999, text));
  EXPECT_EQ(text, "9999-12-31 23:59:59.999");
}

}  // namespace
}  // namespace zam

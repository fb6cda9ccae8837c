/*
 * Tests the helpers that turn configured settings into connection strings, driver choices and
 * column types. AccessConnectionString and OdbcConnectionString put user values inside braces and
 * double any '}', so a ';' or '=' in a file name or password cannot start a new key.
 * ParseDatabaseDriver maps a name to TDatabaseDriver and keeps a rejected name out of its error
 * text. WithoutSecret masks a password inside text. ColumnTypeFromPostgres and ColumnTypeFromOdbc
 * map server type descriptions to a field type with a size and a precision.
 */
#include "db/database_settings.h"

#include <gtest/gtest.h>

#include "db/column_types.h"
#include "db/server_connection.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

TEST(AccessConnectionString, BracesTheFileAndThePassword) {
  struct Case {
    const char* dataSource;
    const char* password;
    const char* expected;
  };
  // Each expected string has the fixed driver part, then Dbq and Pwd each in braces, then a fixed
  // trailing option. Blanks at either end of the file name survive, because the braces mark where
  // the value ends and nothing is trimmed. An empty password still gives an empty brace pair.
  const Case cases[] = {
      {R"(C:\Payroll\QUILLBANK.mdb)", "QT27419306",
       R"(Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq={C:\Payroll\QUILLBANK.mdb};Pwd={QT27419306};ExtendedAnsiSQL=1)"},
      // ';' and '=' stay inside the braces; '}' is doubled; blanks kept.
      {"a;Pwd=x.mdb", "p;w}d", "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq={a;Pwd=x.mdb};Pwd={p;w}}d};"
                               "ExtendedAnsiSQL=1"},
      {" 薪資 資料}.mdb ", "", "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq={ 薪資 資料}}.mdb };Pwd={};"
                              "ExtendedAnsiSQL=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataSource);
    EXPECT_EQ(AccessConnectionString(c.dataSource, c.password), c.expected);
  }
}

TEST(OdbcConnectionString, DsnNameOrTemplate) {
  struct Case {
    const char* setting;
    const char* expected;
  };
  // Data source "d;}x 資料", password "p}w;{Password}".
  const Case cases[] = {
      {"Payroll", "DSN=Payroll;PWD={p}}w;{Password}}}"},
      {"  Payroll 2 ", "DSN=Payroll 2;PWD={p}}w;{Password}}}"},
      {"Driver={PostgreSQL Unicode};Database={DataSource};Pwd={Password}",
       "Driver={PostgreSQL Unicode};Database={d;}}x 資料};Pwd={p}}w;{Password}}}"},
      // Each placeholder every time it stands; what a value brings in is
      // never replaced again.
      {"DSN=x;A={DataSource};B={DataSource}", "DSN=x;A={d;}}x 資料};B={d;}}x 資料}"},
      {"Driver={X};Dbq=fixed.mdb", "Driver={X};Dbq=fixed.mdb"},
  };
  // A setting without a template is a DSN name: it is trimmed and written bare as DSN=name, and a
  // braced PWD is added. A template instead has its {DataSource} and {Password} placeholders
  // replaced by braced, escaped values. A template with no placeholders comes back unchanged, with
  // no password added. The password here itself contains the text {Password}, which shows that
  // substituted text is never scanned again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(OdbcConnectionString(c.setting, "d;}x 資料", "p}w;{Password}"), c.expected);
  }
  // A DSN name is written without braces. For that reason a blank name, or a name holding ';' or a
  // brace, is refused with EDatabaseError rather than escaped.
  for (const char* bad : {"  ", "Pay;roll", "Pay{roll}"}) {
    EXPECT_THROW(OdbcConnectionString(bad, "d", "p"), EDatabaseError) << bad;
  }
}

TEST(DatabaseDriver, NamesWithoutRegardToCaseAndNothingElse) {
  EXPECT_EQ(ParseDatabaseDriver("PostgreSQL"), TDatabaseDriver::PostgreSql);
  EXPECT_EQ(ParseDatabaseDriver(" odbc "), TDatabaseDriver::Odbc);
  EXPECT_EQ(ParseDatabaseDriver("ACCESS"), TDatabaseDriver::Access);
  EXPECT_EQ(ParseDatabaseDriver("sqlite"), TDatabaseDriver::Sqlite);
  EXPECT_EQ(ParseDatabaseDriver(""), TDatabaseDriver::Sqlite);  // the default of this platform
  // After trimming and ignoring case, anything other than the four names throws. The message is
  // searched for the rejected text to show that it is left out.
  for (const char* bad : {"mysql", "postgres ql", "sqlite;x"}) {
    SCOPED_TRACE(bad);
    try {
      ParseDatabaseDriver(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

TEST(WithoutSecret, ReplacesEveryOccurrence) {
  // Each match, whatever its length, becomes four asterisks, and matches are found left to right
  // without overlap, so "pwpw" gives eight. A secret of "*" works because replaced text is not
  // searched again: "a**b" has two matches, giving eight stars. An empty secret leaves the text as
  // it is.
  EXPECT_EQ(WithoutSecret("pw x pwpw", "pw"), "**** x ********");
  EXPECT_EQ(WithoutSecret("abc", ""), "abc");
  EXPECT_EQ(WithoutSecret("a**b", "*"), "a********b");
}

// The expected mapping of one declared type. Size is the scale for numerics, the length for
// bounded strings and 38 for uuid. Precision is the total number of digits for numerics, and 0
// elsewhere.
struct TypeCase {
  const char* declared;
  TFieldType type;
  int size;
  int precision;
};

TEST(ServerColumnTypes, PostgresFormatTypes) {
  // In these rows numeric(19,4), money and numeric(10,2) become ftBCD, while numeric(30,6) becomes
  // ftFMTBcd. A numeric with no arguments gets precision 64 and kPlainNumericScale. Unbounded
  // character types become memos, while bounded ones become wide strings of their stated length.
  // Every timestamp form, with or without a time zone or a fraction, becomes a date-time.
  const TypeCase cases[] = {
      {"numeric(19,4)", ftBCD, 4, 19},
      {"money", ftBCD, 4, 19},
      {"numeric(10,2)", ftBCD, 2, 10},
      {"numeric(30,6)", ftFMTBcd, 6, 30},
      {"numeric", ftFMTBcd, kPlainNumericScale, 64},
      {"text", ftMemo, 0, 0},
      {"character varying", ftMemo, 0, 0},
      {"character varying(40)", ftWideString, 40, 0},
      {"character(3)", ftWideString, 3, 0},
      {"timestamp(3) without time zone", ftDateTime, 0, 0},
      {"timestamp with time zone", ftDateTime, 0, 0},
      {"timestamp without time zone", ftDateTime, 0, 0},
      {"bytea", ftBlob, 0, 0},
      {"boolean", ftBoolean, 0, 0},
      {"smallint", ftSmallint, 0, 0},
      {"integer", ftInteger, 0, 0},
      {"bigint", ftLargeint, 0, 0},
      {"double precision", ftFloat, 0, 0},
      {"uuid", ftGuid, 38, 0},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.declared);
    const TColumnType t = ColumnTypeFromPostgres(c.declared);
    // Every row here names a recognised type, so Known must be set for each.
    EXPECT_TRUE(t.Known);
    EXPECT_EQ(t.DataType, c.type);
    EXPECT_EQ(t.Size, c.size);
    EXPECT_EQ(t.Precision, c.precision);
  }
}

TEST(ServerColumnTypes, OdbcCatalogueTypes) {
  // One catalogue row: the numeric type code, the type name the driver reports, the column size
  // and decimal digits, then the expected field type and field Size.
  struct OdbcCase {
    int code;
    const char* name;
    int size;
    int digits;
    TFieldType type;
    int fieldSize;
  };
  // The name decides where the code alone does not. Code 4 is ftAutoInc for COUNTER but ftInteger
  // for int4. Codes 12 and -7 give booleans for bool and BIT. Money with 0 digits still gets scale
  // 4. Numeric(12,3) stays ftBCD while (28,6) becomes ftFMTBcd. A uuid of size 37 gets field size
  // 38.
  const OdbcCase cases[] = {
      {2, "numeric", 19, 4, ftBCD, 4},       {3, "CURRENCY", 19, 4, ftBCD, 4},
      {6, "money", 15, 0, ftBCD, 4},         {2, "numeric", 12, 3, ftBCD, 3},
      {2, "numeric", 28, 6, ftFMTBcd, 6},    {-9, "varchar", 40, 0, ftWideString, 40},
      {-10, "text", 8190, 0, ftMemo, 0},     {-1, "LONGCHAR", 0, 0, ftMemo, 0},
      {4, "COUNTER", 10, 0, ftAutoInc, 0},   {4, "int4", 10, 0, ftInteger, 0},
      {5, "SMALLINT", 5, 0, ftSmallint, 0},  {-5, "int8", 19, 0, ftLargeint, 0},
      {12, "bool", 5, 0, ftBoolean, 0},      {-7, "BIT", 1, 0, ftBoolean, 0},
      {93, "timestamp", 23, 3, ftDateTime, 0}, {-3, "bytea", 255, 0, ftBlob, 0},
      {8, "float8", 17, 0, ftFloat, 0},      {-11, "uuid", 37, 0, ftGuid, 38},
  };
  for (const OdbcCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    const TColumnType t = ColumnTypeFromOdbc(c.code, c.name, c.size, c.digits);
    EXPECT_EQ(t.DataType, c.type);
    EXPECT_EQ(t.Size, c.fieldSize);
  }
}

}  // namespace
}  // namespace zam

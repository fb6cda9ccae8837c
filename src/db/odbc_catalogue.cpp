// The column catalogue of an ODBC data source (SQLColumns), on the
// connection handle of Qt's ODBC driver.

#include <sql.h>
#include <sqlext.h>

#include <QSqlDriver>
#include <QStringList>
#include <QVariant>
#include <string>
#include <vector>

#include "db/table_catalogue.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// The reinterpret_casts between SQLWCHAR and char16_t buffers below depend on this.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR holds UTF-16");

// Success with information also counts as success, for example a value that was cut short.
bool Succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The first diagnostic record of `handle`, for an error message.
std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {};
  SQLWCHAR text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // Only the first diagnostic record is read. text starts zeroed and holds at most 512 characters,
  // so fromUtf16 stops at a terminator.
  if (!Succeeded(SQLGetDiagRecW(type, handle, 1, state, &native, text, 512, &length))) {
    return "Unknown database error";
  }
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text)).toStdString();
}

// Owns one ODBC statement handle and frees it when destroyed. Copying is deleted so that a handle
// is never freed twice.
class Statement {
 public:
  explicit Statement(SQLHANDLE connection) {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle_))) {
      handle_ = SQL_NULL_HSTMT;
      // No statement handle exists yet, so the error message comes from the connection's
      // diagnostics.
      throw EDatabaseError(Utf8ToAnsi(Diagnostic(SQL_HANDLE_DBC, connection)));
    }
  }
  ~Statement() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return handle_; }
  [[noreturn]] void Raise() const { throw EDatabaseError(Utf8ToAnsi(Diagnostic(SQL_HANDLE_STMT, handle_))); }

  // Column `n` of the current row as text; null gives `isNull`.
  QString Text(SQLUSMALLINT n, bool& isNull) const {
    std::vector<SQLWCHAR> buffer(256);
    QString out;
    isNull = false;
    // Long values arrive in pieces. SQLGetData returns success with information while a piece was
    // cut to fit the buffer, and the next call yields what follows. Each piece is zero-terminated,
    // and SQL_NO_DATA comes once all of it has been read.
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN r = SQLGetData(handle_, n, SQL_C_WCHAR, buffer.data(),
                                     static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
      if (r == SQL_NO_DATA) return out;
      if (!Succeeded(r)) Raise();
      if (indicator == SQL_NULL_DATA) {
        isNull = true;
        return out;
      }
      out += QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
      if (r == SQL_SUCCESS) return out;
    }
  }
  // Column `n` as a number; 0 for null.
  long Number(SQLUSMALLINT n) const {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    if (!Succeeded(SQLGetData(handle_, n, SQL_C_SLONG, &value, sizeof value, &indicator))) Raise();
    // A null reads as 0, so an absent COLUMN_SIZE or DECIMAL_DIGITS becomes 0.
    return indicator == SQL_NULL_DATA ? 0 : static_cast<long>(value);
  }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

SQLHANDLE ConnectionHandle(QSqlDatabase db) {
  const QVariant handle = db.driver()->handle();
  // QODBC gives the connection handle (SQLHDBC, a pointer).
  if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(SQLHANDLE) ||
      (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0)) {
    throw EDatabaseError("The ODBC connection is not available.");
  }
  return *static_cast<const SQLHANDLE*>(handle.data());
}

std::u16string Utf16(const QString& s) { return s.toStdU16String(); }

// The table name as a catalogue search pattern that matches it alone.
QString SearchPattern(SQLHANDLE connection, const QString& table) {
  SQLWCHAR escape[4] = {};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfoW(connection, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &length)) ||
      escape[0] == 0) {
    return table;
  }
  const QChar e(static_cast<char16_t>(escape[0]));
  QString pattern;
  for (QChar c : table) {
    // '_' and '%' are pattern wildcards. With escape character '\', "pay_roll" becomes
    // "pay\_roll". Without one the raw name is used, and wildcards may match other tables, which
    // the check on TABLE_NAME in Columns filters out.
    if (c == u'_' || c == u'%' || c == e) pattern += e;
    pattern += c;
  }
  return pattern;
}

// The columns of `table` (its exact name); none when there is no such table.
std::vector<TDeclaredColumn> Columns(SQLHANDLE connection, const QString& table) {
  Statement statement(connection);
  std::u16string name = Utf16(SearchPattern(connection, table));
  // Null catalogue and schema arguments search all of them.
  if (!Succeeded(SQLColumnsW(statement.get(), nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(name.data()),
                             static_cast<SQLSMALLINT>(name.size()), nullptr, 0))) {
    statement.Raise();
  }
  std::vector<TDeclaredColumn> columns;
  for (;;) {
    const SQLRETURN r = SQLFetch(statement.get());
    if (r == SQL_NO_DATA) break;
    if (!Succeeded(r)) statement.Raise();
    // In the order of the result set: TABLE_NAME 3, COLUMN_NAME 4, DATA_TYPE 5,
    // TYPE_NAME 6, COLUMN_SIZE 7, DECIMAL_DIGITS 9, NULLABLE 11, COLUMN_DEF 13.
    bool isNull = false;
    // Only rows whose TABLE_NAME equals the name exactly, case included, are kept. The columns are
    // read in rising order, as SQLGetData requires of drivers that do not allow any order.
    if (statement.Text(3, isNull) != table) continue;
    TDeclaredColumn c;
    c.name = statement.Text(4, isNull);
    const long sqlType = statement.Number(5);
    const QString typeName = statement.Text(6, isNull);
    const long size = statement.Number(7);
    const long digits = statement.Number(9);
    // Columns whose nullability is unknown count as nullable.
    c.notNull = statement.Number(11) == SQL_NO_NULLS;
    const QString columnDefault = statement.Text(13, isNull);
    // isNull here comes from column 13 alone, the last Text call. An empty default counts as none.
    c.hasDefault = !isNull && !columnDefault.isEmpty();
    c.type = ColumnTypeFromOdbc(static_cast<int>(sqlType), typeName.toStdString(), static_cast<int>(size),
                                static_cast<int>(digits));
    columns.push_back(c);
  }
  return columns;
}

QChar IdentifierQuote(SQLHANDLE connection) {
  SQLWCHAR quote[4] = {};
  SQLSMALLINT length = 0;
  if (Succeeded(SQLGetInfoW(connection, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && quote[0] != 0 &&
      quote[0] != u' ') {
    return QChar(static_cast<char16_t>(quote[0]));
  }
  return QLatin1Char('"');
}

}  // namespace

TTableCatalogue ReadOdbcCatalogue(QSqlDatabase db, const QString& table) {
  const SQLHANDLE connection = ConnectionHandle(db);
  TTableCatalogue catalogue;
  catalogue.quote = IdentifierQuote(connection);
  // The exact name is tried first.
  catalogue.columns = Columns(connection, table);
  catalogue.storedName = table;
  if (catalogue.columns.empty()) {
    // StoredTableName picks the name to try from the source's full table list. An empty result, or
    // the same name again, ends the search with an empty catalogue.
    catalogue.storedName = StoredTableName(db.tables(QSql::AllTables), table);
    if (catalogue.storedName.isEmpty() || catalogue.storedName == table) return TTableCatalogue();
    catalogue.columns = Columns(connection, catalogue.storedName);
  }
  // Keeps the rule that a catalogue without columns also has an empty storedName.
  if (catalogue.columns.empty()) catalogue.storedName.clear();
  return catalogue;
}

}  // namespace zam

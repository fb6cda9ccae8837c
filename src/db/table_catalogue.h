#pragma once
// A table's columns as the database's own catalogue declares them:
// SQLite's pragma_table_info, PostgreSQL's pg_attribute (format_type), or
// the ODBC driver's column catalogue (SQLColumns).
//
// The table is found by its exact name, else by a name that differs only in
// letter case (PostgreSQL keeps unquoted names in lower case); statements
// then name it as stored, quoted.

#include <QChar>
#include <QSqlDatabase>
#include <QString>
#include <vector>

#include "db/column_types.h"

namespace zam {

struct TDeclaredColumn {
  QString name;  // as stored
  TColumnType type;
  bool notNull = false;
  bool hasDefault = false;  // or a value the database assigns
  bool rowId = false;       // the table's row id (SQLite INTEGER PRIMARY KEY)
};

struct TTableCatalogue {
  QString storedName;                    // empty: no such table
  std::vector<TDeclaredColumn> columns;  // in their order
  bool keepsRowIds = false;              // rows can be read back by SQLite's rowid
  QChar quote = QLatin1Char('"');        // quotes identifiers
};

// Raises EDatabaseError when the catalogue cannot be read. Never runs a
// statement that fails on a table that exists (a failed statement ends a
// PostgreSQL transaction).
TTableCatalogue ReadTableCatalogue(QSqlDatabase db, const QString& table);

// The catalogue read through the ODBC connection behind `db`.
TTableCatalogue ReadOdbcCatalogue(QSqlDatabase db, const QString& table);

// The name of `tables` equal to `table`, else one equal but for letter
// case; empty when none is.
QString StoredTableName(const QStringList& tables, const QString& table);

// An SQL identifier in `quote` characters, inner ones doubled.
QString QuoteIdentifierWith(const QString& name, QChar quote);

}  // namespace zam

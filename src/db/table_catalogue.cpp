#include "db/table_catalogue.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "db/sql_error.h"

namespace zam {
namespace {

bool NamesRowId(const QString& name) {
  for (const char* alias : {"rowid", "oid", "_rowid_"}) {
    if (name.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Forward-only so Qt keeps no earlier rows; values bind positionally in list order.
QSqlQuery Run(QSqlDatabase db, const QString& sql, const QVariantList& values) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) RaiseSqlError(query.lastError());
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) RaiseSqlError(query.lastError());
  return query;
}

TTableCatalogue ReadSqliteCatalogue(QSqlDatabase db, const QString& table) {
  TTableCatalogue catalogue;
  // "notnull" is quoted because NOTNULL is an SQL keyword; the table name is bound, so it needs no
  // quoting.
  QSqlQuery info = Run(db, QStringLiteral(R"(SELECT name, type, "notnull", dflt_value, pk FROM pragma_table_info(?))"),
                       {table});
  int keyColumns = 0;
  std::size_t key = 0;
  QString keyType;
  while (info.next()) {
    TDeclaredColumn c;
    c.name = info.value(0).toString();
    c.type = ColumnTypeFromDeclared(info.value(1).toString().toStdString());
    c.notNull = info.value(2).toInt() != 0;
    c.hasDefault = !info.value(3).isNull();
    // pk is the column's position in the key, 0 when the column is outside it. key ends on the
    // last key column and is used only when the key has exactly one column.
    if (info.value(4).toInt() > 0) {
      ++keyColumns;
      key = catalogue.columns.size();
      keyType = info.value(1).toString();
    }
    catalogue.columns.push_back(c);
  }
  // SQLite reports no columns for an unknown table, so storedName stays empty and marks the table
  // missing.
  if (catalogue.columns.empty()) return catalogue;
  catalogue.storedName = table;
  // A single-column key declared INTEGER is the row id, assigned by the
  // database when left out.
  if (keyColumns == 1 && keyType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
    catalogue.columns[key].rowId = true;
  }
  // Rows are read back by row id when the table has them and no column
  // hides them.
  bool hidden = false;
  for (const TDeclaredColumn& c : catalogue.columns) hidden = hidden || NamesRowId(c.name);
  QSqlQuery probe(db);
  // The probe is only prepared and never run, so a table without row ids fails at compile time and
  // no failed statement is executed.
  catalogue.keepsRowIds =
      !hidden && probe.prepare(QStringLiteral("SELECT rowid FROM ") + QuoteIdentifierWith(table, QLatin1Char('"')));
  return catalogue;
}

TTableCatalogue ReadPostgresCatalogue(QSqlDatabase db, const QString& table) {
  TTableCatalogue catalogue;
  qlonglong oid = 0;
  {
    // Tables, views and the like the search path sees; the exact name first.
    QSqlQuery found = Run(db,
                          QStringLiteral("SELECT c.oid::bigint, c.relname FROM pg_catalog.pg_class c "
                                         "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                                         "AND pg_catalog.pg_table_is_visible(c.oid) AND lower(c.relname) = lower(?) "
                                         "ORDER BY (c.relname = ?) DESC, c.relname LIMIT 1"),
                          {table, table});
    // The ORDER BY puts an exact name match before matches that differ only in case: for "Pay",
    // with both "pay" and "Pay" visible, "Pay" is picked. Finding nothing returns with storedName
    // empty.
    if (!found.next()) return catalogue;
    // The oid travels as a bigint and is cast back with ?::bigint::oid in the column query.
    oid = found.value(0).toLongLong();
    catalogue.storedName = found.value(1).toString();
  }
  QSqlQuery columns = Run(db,
                          QStringLiteral("SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
                                         "a.attnotnull, a.atthasdef OR a.attidentity <> '' OR a.attgenerated <> '' "
                                         "FROM pg_catalog.pg_attribute a WHERE a.attrelid = ?::bigint::oid "
                                         "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
                          {oid});
  // attnum > 0 skips system columns, and dropped columns are left out. hasDefault also covers
  // identity and generated columns. rowId and keepsRowIds stay false for PostgreSQL.
  while (columns.next()) {
    TDeclaredColumn c;
    c.name = columns.value(0).toString();
    c.type = ColumnTypeFromPostgres(columns.value(1).toString().toStdString());
    c.notNull = columns.value(2).toBool();
    c.hasDefault = columns.value(3).toBool();
    catalogue.columns.push_back(c);
  }
  return catalogue;
}

}  // namespace

QString QuoteIdentifierWith(const QString& name, QChar quote) {
  QString quoted = name;
  // Inner quote characters are doubled, so a"b becomes "a""b".
  quoted.replace(quote, QString(2, quote));
  return quote + quoted + quote;
}

QString StoredTableName(const QStringList& tables, const QString& table) {
  // An exact match wins even when a case variant comes earlier; otherwise the first
  // case-insensitive match in list order is returned.
  if (tables.contains(table)) return table;
  for (const QString& name : tables) {
    if (name.compare(table, Qt::CaseInsensitive) == 0) return name;
  }
  return QString();
}

TTableCatalogue ReadTableCatalogue(QSqlDatabase db, const QString& table) {
  const QString driver = db.driverName();
  if (driver == QLatin1String("QPSQL")) return ReadPostgresCatalogue(db, table);
  if (driver == QLatin1String("QODBC")) return ReadOdbcCatalogue(db, table);
  // Any driver other than QPSQL and QODBC is read as SQLite.
  return ReadSqliteCatalogue(db, table);
}

}  // namespace zam

/*
 * Raises a Qt SQL error as EDatabaseError, taking the database's text, else the driver's, else a
 * fixed one, converted to ANSI.
 */
#include "db/sql_error.h"

#include <QString>

#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {

void RaiseSqlError(const QSqlError& error) {
  QString text = error.databaseText();
  if (text.isEmpty()) text = error.driverText();
  if (text.isEmpty()) text = QStringLiteral("Unknown database error");
  throw EDatabaseError(Utf8ToAnsi(text.toStdString()));
}

}  // namespace zam

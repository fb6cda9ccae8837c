#pragma once
// Opening the payroll database on a database server or through ODBC, with
// Qt SQL's QPSQL and QODBC drivers.
//
// PostgreSQL gets the password through the driver's password property
// only; ODBC gets it inside the connection string, braced. Neither the
// password nor the connection string ever appears in an error message.
// Numbers are read in full precision (as text), never through a double.

#include <QSqlDatabase>
#include <QString>
#include <string>

#include "db/database_settings.h"

namespace zam {

// The Qt database named `connectionName` on `driverName` (QSQLITE, QPSQL,
// QODBC), replacing one of the same name on another driver. Raises
// EDatabaseError when the driver is not available.
QSqlDatabase DatabaseOnDriver(const QString& connectionName, const QString& driverName);

// Opens `connectionName` for any driver but SQLite; raises EDatabaseError
// (the connection then stays closed) for a missing or bad setting and for a
// connection the database refuses.
void OpenServerDatabase(const QString& connectionName, TDatabaseDriver driver, const TDatabaseSettings& settings,
                        const std::string& dataSource, const std::string& password);

// The text with every occurrence of `secret` replaced by "****".
std::string WithoutSecret(std::string text, const std::string& secret);

}  // namespace zam

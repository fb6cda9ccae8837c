/*
 * Opens a named Qt SQL connection on the PostgreSQL driver or the ODBC driver. DatabaseOnDriver
 * gets or replaces the named connection. OpenServerDatabase then clears its earlier credentials
 * and configures it, through SetUpPostgres or through an ODBC string that ForQodbc adapts. After
 * open, it drops the password again and reports errors with the secret masked by WithoutSecret.
 */
#include "db/server_connection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <array>
#include <charconv>
#include <string_view>

#include "db/connection_string.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// These are the sslmode values that the PostgreSQL client library accepts.
constexpr std::array<std::string_view, 6> kSslModes = {"disable", "allow", "prefer", "require", "verify-ca",
                                                       "verify-full"};
constexpr int kDefaultPostgresPort = 5432;
constexpr int kLoginTimeoutSeconds = 15;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

[[noreturn]] void MissingSetting(const char* key) {
  throw EDatabaseError(std::string("The database setting ") + key + " is missing.");
}

int PostgresPort(const std::string& text) {
  if (text.empty()) return kDefaultPostgresPort;
  int port = 0;
  // The whole text must be a number in range: "5432" passes, while "54a", "0" and "70000" raise.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
    throw EDatabaseError("The database setting Port is not a port number.");
  }
  return port;
}

void SetUpPostgres(QSqlDatabase& db, const TDatabaseSettings& settings, const std::string& password) {
  if (settings.Host.empty()) MissingSetting("Host");
  if (settings.Database.empty()) MissingSetting("Database");
  if (settings.User.empty()) MissingSetting("User");
  // Gives connect_timeout=15.
  QString options = QStringLiteral("connect_timeout=%1").arg(kLoginTimeoutSeconds);
  if (!settings.SslMode.empty()) {
    bool known = false;
    for (std::string_view mode : kSslModes) known = known || SameKeyword(settings.SslMode, mode);
    if (!known) throw EDatabaseError("The database setting SslMode names no known mode.");
    // Matched without regard to case and then lower-cased: "Require" becomes sslmode=require.
    options += QStringLiteral(";sslmode=") + Q(settings.SslMode).toLower();
  }
  db.setHostName(Q(settings.Host));
  db.setPort(PostgresPort(settings.Port));
  db.setDatabaseName(Q(settings.Database));
  db.setUserName(Q(settings.User));
  db.setPassword(Q(password));  // the driver quotes it; never in the options
  db.setConnectOptions(options);
}

bool Contains(const std::string& text, std::string_view what) {
  return Q(text).contains(QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())), Qt::CaseInsensitive);
}

// QODBC takes a string without DRIVER= or SERVER= for a DSN name and puts
// "DSN=" before it itself.
QString ForQodbc(const std::string& connection) {
  // A string with DRIVER= or SERVER= anywhere, case ignored, is passed whole;
  // AccessConnectionString always holds "Driver=".
  if (Contains(connection, "DRIVER=") || Contains(connection, "SERVER=")) return Q(connection);
  constexpr std::string_view kDsn = "DSN=";
  // Example: "DSN=payroll;PWD={x}" becomes "payroll;PWD={x}". A leading blank before DSN= does not
  // match and raises.
  if (connection.size() >= kDsn.size() && SameKeyword(connection.substr(0, kDsn.size()), kDsn)) {
    return Q(connection.substr(kDsn.size()));
  }
  throw EDatabaseError("The ODBC connection setting names neither a driver nor a data source name.");
}

}  // namespace

std::string WithoutSecret(std::string text, const std::string& secret) {
  // An empty secret returns the text unchanged; a search for it would match at every position.
  if (secret.empty()) return text;
  // The search resumes just past the four-character mask.
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4)) {
    text.replace(at, secret.size(), "****");
  }
  return text;
}

QSqlDatabase DatabaseOnDriver(const QString& connectionName, const QString& driverName) {
  if (QSqlDatabase::contains(connectionName)) {
    QSqlDatabase existing = QSqlDatabase::database(connectionName, false);
    // A connection on the same driver is reused as it is.
    if (existing.driverName() == driverName) return existing;
    // The local handle is released before removeDatabase, since Qt expects no handle to the
    // connection to still be in use.
    existing = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(driverName, connectionName);
  if (!db.isValid()) {
    throw EDatabaseError("The database driver " + driverName.toStdString() + " is not available.");
  }
  return db;
}

void OpenServerDatabase(const QString& connectionName, TDatabaseDriver driver, const TDatabaseSettings& settings,
                        const std::string& dataSource, const std::string& password) {
  const bool postgres = driver == TDatabaseDriver::PostgreSql;
  QSqlDatabase db = DatabaseOnDriver(connectionName, postgres ? QStringLiteral("QPSQL") : QStringLiteral("QODBC"));
  // These clear the credentials and options that a reused connection kept from its earlier use.
  db.setHostName(QString());
  db.setUserName(QString());
  db.setPassword(QString());
  db.setConnectOptions(QString());
  if (postgres) {
    SetUpPostgres(db, settings, password);
  } else {
    const std::string connection = driver == TDatabaseDriver::Access
                                       ? AccessConnectionString(dataSource, password)
                                       : OdbcConnectionString(settings.OdbcConnection, dataSource, password);
    db.setDatabaseName(ForQodbc(connection));
    // Login timeout for the ODBC driver, in seconds.
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds));
  }
  const bool opened = db.open();
  // Qt keeps no copy of the password (nor of an ODBC string holding it)
  // beyond the connect.
  db.setPassword(QString());
  if (!postgres) db.setDatabaseName(QString());
  if (!opened) {
    const std::string text = db.lastError().text().toStdString();
    db.close();
    // The braced form is masked as well as the raw one: password a}b is braced as {a}}b}, which
    // does not contain a}b.
    const std::string reason = WithoutSecret(WithoutSecret(text, OdbcBraced(password)), password);
    throw EDatabaseError(Utf8ToAnsi("Cannot connect to the database. " + reason));
  }
  // Numeric values are then returned at full precision, not converted to double.
  db.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

}  // namespace zam

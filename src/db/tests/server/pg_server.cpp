/*
 * Runs a private PostgreSQL server for the tests, built once per process. Start locates initdb,
 * pg_ctl and the psqlODBC driver, creates a temporary folder and initialises a cluster there. It
 * starts the server on a free loopback port and writes ODBC configuration that it points the
 * driver manager at through environment variables. Finally it creates the database zam that the
 * DSN names. running_ and failure_ record the outcome. Admin caches named Qt connections, which
 * Stop closes and removes before stopping the server and deleting the folder. The settings
 * builders describe the same server for the code under test.
 */
#include "pg_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zam::test {
namespace {

namespace fs = std::filesystem;

// Tries the listed versions in order and returns the first bin folder holding both initdb and
// pg_ctl, or an empty string when none does.
std::string FindPostgresBin() {
  for (const char* version : {"15", "16", "17", "14", "13"}) {
    const fs::path bin = fs::path("/usr/lib/postgresql") / version / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl")) return bin.string();
  }
  return {};
}

// Returns the first driver path that exists, or an empty string.
std::string FindOdbcDriver() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so",
                           "/usr/lib/odbc/psqlodbcw.so", "/usr/local/lib/psqlodbcw.so"}) {
    if (fs::exists(path)) return path;
  }
  return {};
}

// Binding to port 0 on loopback lets the kernel pick a port, which getsockname reads back. The
// socket is closed before the server binds, so Start retries with a new port. Any failure returns
// 0.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// Truncates and rewrites the file each time.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

}  // namespace

// A function-local static: built on the first call, with Stop run by its destructor at program
// exit.
PostgresServer& PostgresServer::Shared() {
  static PostgresServer server;
  return server;
}

// running_ keeps Start's result; on failure, failure_ holds the reason.
PostgresServer::PostgresServer() { running_ = Start(); }

PostgresServer::~PostgresServer() { Stop(); }

// Output of every command is appended to setup.log in the server folder. The result is the exit
// code, or -1 when the command did not exit normally.
int PostgresServer::Run(const std::string& command) const {
  // From the server's folder: the unprivileged user may not reach the tests' own.
  const std::string full =
      "cd " + dir_ + " && " + (asPostgres_ ? "runuser -u postgres -- " : "") + command + " >>" + dir_ + "/setup.log 2>&1";
  const int status = std::system(full.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PostgresServer::Start() {
  bin_ = FindPostgresBin();
  if (bin_.empty()) {
    failure_ = "no initdb and pg_ctl under /usr/lib/postgresql/*/bin (Debian package postgresql)";
    return false;
  }
  const std::string odbcDriver = FindOdbcDriver();
  if (odbcDriver.empty()) {
    failure_ = "no psqlodbcw.so (Debian package odbc-postgresql)";
    return false;
  }
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's real name.
  std::string pattern = (fs::temp_directory_path() / "zam-pg-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    failure_ = "cannot make a temporary folder";
    return false;
  }
  dir_ = pattern;
  // PostgreSQL refuses to run as root, so under root the commands run as user postgres, who must
  // own the folder.
  asPostgres_ = ::geteuid() == 0;
  if (asPostgres_) {
    const passwd* user = ::getpwnam("postgres");
    if (user == nullptr || ::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      failure_ = "no user postgres to run the server as";
      return false;
    }
  }
  // initdb reads the superuser password from this file, which is removed once the cluster exists.
  Write(fs::path(dir_) / "pw", std::string(kPassword) + "\n");
  // Probes runuser with a command that does nothing, so a failure is reported apart from initdb's.
  if (asPostgres_ && Run("true") != 0) {
    failure_ = "runuser -u postgres fails";
    return false;
  }
  // Gives the password file to postgres, since root wrote it.
  if (asPostgres_) std::system(("chown postgres " + dir_ + "/pw").c_str());
  // Creates the cluster with kUser as superuser, UTF8 in the C locale, and password authentication
  // by scram-sha-256.
  if (Run(bin_ + "/initdb --no-sync -D " + dir_ + "/data -U " + kUser + " --pwfile=" + dir_ +
          "/pw -E UTF8 --locale=C --auth=scram-sha-256") != 0) {
    failure_ = "initdb failed; see " + dir_ + "/setup.log";
    return false;
  }
  fs::remove(fs::path(dir_) / "pw");
  // Up to five tries, each with a freshly picked port, until pg_ctl reports the server started.
  for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
    port_ = FreePort();
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                                " -c unix_socket_directories=" + dir_ + " -c fsync=off -c logging_collector=off";
    if (Run(bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 60 -o '" + options + "' start") ==
        0) {
      running_ = true;
    }
  }
  if (!running_) {
    failure_ = "the server did not start; see " + dir_ + "/server.log";
    return false;
  }
  // The ODBC driver manager's configuration of the tests alone.
  const fs::path odbc = fs::path(dir_) / "odbc";
  fs::create_directories(odbc);
  // Defines the driver name PostgreSQL Unicode, which both the DSN below and OdbcString refer to.
  Write(odbc / "odbcinst.ini", "[ODBC]\nTrace=No\n\n[PostgreSQL Unicode]\nDriver=" + odbcDriver + "\nCPTimeout=0\n");
  // The DSN names host, port, database zam and user, with no password. ODBCSYSINI and ODBCINI make
  // unixODBC read these files instead of the system ones.
  Write(odbc / "odbc.ini", std::string("[") + kDsn + "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" +
                               std::to_string(port_) + "\nDatabase=zam\nUsername=" + kUser +
                               "\nDebug=0\nCommLog=0\n");
  ::setenv("ODBCSYSINI", odbc.c_str(), 1);
  ::setenv("ODBCINI", (odbc / "odbc.ini").c_str(), 1);
  // The DSN's database.
  QSqlDatabase admin = Admin("postgres");
  QSqlQuery query(admin);
  if (!query.exec(QStringLiteral("CREATE DATABASE zam"))) {
    failure_ = "CREATE DATABASE failed: " + query.lastError().text().toStdString();
    return false;
  }
  return true;
}

// Returns at once if Start never made a folder, and clearing dir_ at the end makes a second call
// do nothing.
void PostgresServer::Stop() {
  if (dir_.empty()) return;
  // Admin connections are closed and removed before the server stops.
  for (const QString& name : QSqlDatabase::connectionNames()) {
    if (name.startsWith(QStringLiteral("zam.pg.admin."))) {
      QSqlDatabase::database(name, false).close();
      QSqlDatabase::removeDatabase(name);
    }
  }
  // Immediate mode stops the server without waiting for clients to disconnect.
  if (running_) Run(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w -t 60 stop");
  running_ = false;
  std::error_code ec;
  // Errors while deleting the folder are ignored through the error_code overload.
  fs::remove_all(dir_, ec);
  dir_.clear();
}

// Each call names a new database from the counter (payroll1, payroll2, ...). An empty string means
// CREATE DATABASE failed.
std::string PostgresServer::CreateDatabase() {
  const std::string name = "payroll" + std::to_string(++databases_);
  QSqlQuery query(Admin("postgres"));
  if (!query.exec(QString::fromStdString("CREATE DATABASE " + name))) return {};
  return name;
}

// One Qt connection per database, named with the zam.pg.admin. prefix, so later calls reuse it and
// Stop can find it.
QSqlDatabase PostgresServer::Admin(const std::string& database) {
  const QString name = QString::fromStdString("zam.pg.admin." + database);
  if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  db.setHostName(QStringLiteral("127.0.0.1"));
  db.setPort(port_);
  db.setDatabaseName(QString::fromStdString(database));
  db.setUserName(QString::fromLatin1(kUser));
  db.setPassword(QString::fromLatin1(kPassword));
  db.open();
  return db;
}

// Settings for connecting straight to the server with SSL off. The port is the one Start chose.
TDatabaseSettings PostgresServer::Postgres(const std::string& database) const {
  TDatabaseSettings s;
  s.Driver = "postgresql";
  s.Host = "127.0.0.1";
  s.Port = std::to_string(port_);
  s.Database = database;
  s.User = kUser;
  s.SslMode = "disable";
  return s;
}

// A DSN-less ODBC connection string aimed at the same server, using the driver name defined in
// odbcinst.ini.
TDatabaseSettings PostgresServer::OdbcString(const std::string& database) const {
  TDatabaseSettings s;
  s.Driver = "odbc";
  s.OdbcConnection = "Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=" + std::to_string(port_) +
                     ";Database=" + database + ";Uid=" + kUser + ";Pwd={Password};Debug=0;CommLog=0";
  return s;
}

// Only the DSN name is given. Host, port, database and user come from the odbc.ini that Start
// wrote and pointed ODBCINI at.
TDatabaseSettings PostgresServer::OdbcDsn() const {
  TDatabaseSettings s;
  s.Driver = "odbc";
  s.OdbcConnection = kDsn;
  return s;
}

}  // namespace zam::test

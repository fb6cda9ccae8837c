#pragma once
// A PostgreSQL server for the tests: initdb into a temporary folder, the
// server on 127.0.0.1 only, on a free port, with its socket in that folder;
// one per test program, started on first use and stopped and removed when
// the program ends. Run as the unprivileged user "postgres" when the tests
// run as root. The ODBC driver manager gets a private configuration
// (ODBCSYSINI, ODBCINI) registering the "PostgreSQL Unicode" driver and a
// DSN, with tracing and driver logs off.

#include <QSqlDatabase>
#include <string>

#include "db/database_settings.h"

namespace zam::test {

class PostgresServer {
 public:
  // The shared server, started on the first call.
  static PostgresServer& Shared();
  ~PostgresServer();

  bool Running() const { return running_; }
  // Why the server is not running.
  const std::string& Failure() const { return failure_; }

  // The login of the tests; the password holds characters that quoting must
  // survive.
  static constexpr char kUser[] = "zam";
  static constexpr char kPassword[] = "p;w}d='x\" {";
  static constexpr char kDsn[] = "ZamPayroll";

  int Port() const { return port_; }
  // Makes a new empty database and returns its name.
  std::string CreateDatabase();
  // Settings reaching `database` through QPSQL, through ODBC with a
  // DSN-less string, or through the registered DSN (which names the
  // tests' main database "zam").
  TDatabaseSettings Postgres(const std::string& database) const;
  TDatabaseSettings OdbcString(const std::string& database) const;
  TDatabaseSettings OdbcDsn() const;

  // A connection of the tests' own to `database` (QPSQL), for preparing and
  // checking tables.
  QSqlDatabase Admin(const std::string& database);

 private:
  PostgresServer();
  bool Start();
  void Stop();
  int Run(const std::string& command) const;

  bool running_ = false;
  std::string failure_;
  std::string dir_;
  std::string bin_;
  bool asPostgres_ = false;
  int port_ = 0;
  int databases_ = 0;
};

// Fails the test when the server is not running and the tests run as root
// (as in CI, where it must run); skips it otherwise.
#define ZAM_REQUIRE_POSTGRES()                                                                   \
  do {                                                                                           \
    auto& server_ = ::zam::test::PostgresServer::Shared();                                       \
    if (!server_.Running()) {                                                                    \
      if (::geteuid() == 0) FAIL() << "PostgreSQL test server: " << server_.Failure();           \
      GTEST_SKIP() << "PostgreSQL test server not available: " << server_.Failure();             \
    }                                                                                            \
  } while (false)

}  // namespace zam::test

#pragma once
// Which database the payroll connection string reaches, and how: the
// [Database] section of bracket-update.ini (beside orvex.ini).
//
//   Driver=sqlite      the Data Source is an SQLite database file (default
//                      on Linux builds)
//   Driver=access      the Data Source is a Microsoft Access file, reached
//                      through the Access ODBC driver (default on Windows
//                      builds)
//   Driver=odbc        OdbcConnection= a DSN name, or a DSN-less ODBC
//                      connection string in which {DataSource} stands for
//                      the Data Source and {Password} for the password
//   Driver=postgresql  a PostgreSQL server: Host, Port, Database, User and
//                      SslMode; the Data Source is not used
//
// The password is DbPassword of the same section in every case. Values are
// kept as UTF-8.

#include <string>
#include <string_view>

#include "platform/ansi.h"

namespace zam {

enum class TDatabaseDriver { Sqlite, Access, Odbc, PostgreSql };

struct TDatabaseSettings {
  std::string Driver;  // as written; empty for the platform's default
  std::string OdbcConnection;
  std::string Host;
  std::string Port;
  std::string Database;
  std::string User;
  std::string SslMode;
};

// The driver the setting names (without regard to case; empty: the
// platform's default). Raises EDatabaseError for any other name.
TDatabaseDriver ParseDatabaseDriver(std::string_view name);

// The settings of homeDir + "/bracket-update.ini" (DbPassword aside).
TDatabaseSettings ReadDatabaseSettings(const AnsiString& homeDir);

// An ODBC connection string value in braces, each "}" doubled, so that no
// character of it (";", "=", "{", "}", blanks) ends it early.
std::string OdbcBraced(std::string_view value);

// The connection string of the Access ODBC driver for the file `dataSource`.
std::string AccessConnectionString(std::string_view dataSource, std::string_view password);

// The ODBC connection string of the OdbcConnection setting: a DSN name gives
// "DSN=<name>;PWD=<password>"; a connection string ("=" in it) gets
// {DataSource} and {Password} replaced by the braced values. Raises
// EDatabaseError for an empty setting and for a DSN name holding ';', '{'
// or '}'; the message never repeats the setting.
std::string OdbcConnectionString(std::string_view setting, std::string_view dataSource, std::string_view password);

}  // namespace zam

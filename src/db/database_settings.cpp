/*
 * Turns the [Database] settings into a driver choice and into ODBC connection strings.
 * ReadDatabaseSettings loads each key's raw text as UTF-8, and ParseDatabaseDriver maps the Driver
 * text to an enum. AccessConnectionString or OdbcConnectionString then build the string the chosen
 * ODBC driver gets. Every data source and password they put into that string goes through
 * OdbcBraced first.
 */
#include "db/database_settings.h"

#include <array>
#include <utility>

#include "db/connection_string.h"
#include "db/payroll_connection.h"
#include "platform/exceptions.h"
#include "platform/ini_file.h"

namespace zam {
namespace {

#ifdef _WIN32
constexpr TDatabaseDriver kDefaultDriver = TDatabaseDriver::Access;
#else
constexpr TDatabaseDriver kDefaultDriver = TDatabaseDriver::Sqlite;
#endif

// Matched through SameKeyword, so "Access" or " ODBC" also select a driver.
constexpr std::array<std::pair<std::string_view, TDatabaseDriver>, 4> kDriverNames = {{
    {"sqlite", TDatabaseDriver::Sqlite},
    {"access", TDatabaseDriver::Access},
    {"odbc", TDatabaseDriver::Odbc},
    {"postgresql", TDatabaseDriver::PostgreSql},
}};

constexpr char kAccessDriver[] = "{Microsoft Access Driver (*.mdb, *.accdb)}";

// Only spaces and tabs are dropped here, unlike the wider blank set of the connection string
// parser.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

constexpr std::string_view kDataSourceMark = "{DataSource}";
constexpr std::string_view kPasswordMark = "{Password}";

}  // namespace

TDatabaseDriver ParseDatabaseDriver(std::string_view name) {
  const std::string trimmed = Trimmed(name);
  // An absent or blank Driver key selects the platform default.
  if (trimmed.empty()) return kDefaultDriver;
  for (const auto& [known, driver] : kDriverNames) {
    if (SameKeyword(trimmed, known)) return driver;
  }
  throw EDatabaseError("The database driver setting names no known driver.");
}

TDatabaseSettings ReadDatabaseSettings(const AnsiString& homeDir) {
  const TIniFile settings(homeDir + "/" + kPayrollSettingsName);
  // A missing key reads as empty, the same as a key written empty.
  const auto read = [&](std::string_view key) { return AnsiToUtf8(settings.ReadString("Database", key, "")); };
  TDatabaseSettings s;
  s.Driver = read("Driver");
  s.OdbcConnection = read("OdbcConnection");
  s.Host = read("Host");
  s.Port = read("Port");
  s.Database = read("Database");
  s.User = read("User");
  s.SslMode = read("SslMode");
  return s;
}

// Example: a}b gives {a}}b}, so a '}' inside the value cannot close the braces.
std::string OdbcBraced(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

std::string AccessConnectionString(std::string_view dataSource, std::string_view password) {
  return std::string("Driver=") + kAccessDriver + ";Dbq=" + OdbcBraced(dataSource) + ";Pwd=" + OdbcBraced(password) +
         ";ExtendedAnsiSQL=1";
}

std::string OdbcConnectionString(std::string_view setting, std::string_view dataSource, std::string_view password) {
  const std::string text = Trimmed(setting);
  if (text.empty()) throw EDatabaseError("The ODBC connection setting is empty.");
  // A setting without '=' is taken as a DSN name.
  if (text.find('=') == std::string::npos) {
    // Drivers look a DSN up by its name as written: no braces around it.
    if (text.find_first_of(";{}") != std::string::npos) {
      throw EDatabaseError("The ODBC data source name holds ';', '{' or '}'.");
    }
    // The DSN name goes in as written, but the password is braced.
    return "DSN=" + text + ";PWD=" + OdbcBraced(password);
  }
  // One pass over the setting: what a value brings in is never read again.
  std::string out;
  // The marks match case-sensitively. Example: "Driver={X};Dbq={DataSource}" with data source
  // C:\p.mdb gives "Driver={X};Dbq={C:\p.mdb}". A data source that itself contains "{Password}"
  // stays literal, because appended output is not scanned again.
  std::string_view rest = text;
  while (!rest.empty()) {
    if (rest.substr(0, kDataSourceMark.size()) == kDataSourceMark) {
      out += OdbcBraced(dataSource);
      rest.remove_prefix(kDataSourceMark.size());
    } else if (rest.substr(0, kPasswordMark.size()) == kPasswordMark) {
      out += OdbcBraced(password);
      rest.remove_prefix(kPasswordMark.size());
    } else {
      out += rest.front();
      rest.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace zam

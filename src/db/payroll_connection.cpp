/*
 * Finds the payroll database from orvex.ini and connects the ADO connection to it.
 * ConnectPayrollDatabase reads and updates the [File] keys through PayrollIni, derives the
 * directory with PayrollDirectory, and builds the connection string from Root and the password of
 * bracket-update.ini. It then closes, configures and opens ado1 in that order. With held writes,
 * PayrollIni keeps the file unchanged while later reads still see each held value.
 */
#include "db/payroll_connection.h"

#include <exception>
#include <map>
#include <utility>
#include <string>

#include "db/ado_connection.h"
#include "db/connection_string.h"
#include "db/database_settings.h"
#include "platform/ini_file.h"
#include "platform/message_service.h"

namespace zam {
namespace {

// orvex.ini, or with held writes a read-only view of it that shows the
// writes it holds back.
class PayrollIni {
 public:
  // With a null heldWrites, writes go to the file. The pointed-to vector is not owned and must
  // outlive this object.
  PayrollIni(AnsiString fileName, std::vector<std::string>* heldWrites)
      : ini_(std::move(fileName)), heldWrites_(heldWrites) {}

  AnsiString ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const {
    // Held values overlay the file; held_ stays empty when writes go straight to the file.
    const auto held = held_.find(Key(section, ident));
    return held != held_.end() ? held->second : ini_.ReadString(section, ident, defaultValue);
  }

  void WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    if (heldWrites_ == nullptr) return ini_.WriteString(section, ident, value);
    held_[Key(section, ident)] = AnsiString(value);
    // Every write is recorded, so the same key written twice appears twice; held_ keeps only the
    // last value.
    heldWrites_->push_back(Key(section, ident) + "=" + AnsiToUtf8(value));
  }

 private:
  static std::string Key(std::string_view section, std::string_view ident) {
    return "[" + std::string(section) + "] " + std::string(ident);
  }

  TIniFile ini_;
  std::vector<std::string>* heldWrites_;
  std::map<std::string, AnsiString> held_;
};

}  // namespace

AnsiString PayrollDirectory(std::string_view root, std::string_view homeDir) {
  // Example: "data/QB.mdb" gives "data/", while "QB.mdb" gives homeDir.
  std::size_t slash = AnsiLastDelimiter(root, "/");
  if (slash == std::string_view::npos) return AnsiString(homeDir);
  return AnsiString(root.substr(0, slash + 1));
}

AnsiString PayrollConnectionString(std::string_view dataSource, std::string_view password) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + QuoteConnectionValue(dataSource) +
         ";Persist Security Info=False;Jet OLEDB:Database Password=" + QuoteConnectionValue(password);
}

AnsiString ReadDatabasePassword(const AnsiString& homeDir) {
  TIniFile settings(homeDir + "/" + kPayrollSettingsName);
  return settings.ReadString("Database", "DbPassword", kDefaultDatabasePassword);
}

void ConnectPayrollDatabase(TADOConnection& ado1, const AnsiString& homeDir, std::vector<std::string>* heldWrites) {
  PayrollIni ini(homeDir + "/" + kPayrollIniName, heldWrites);

  // Root is defaulted before it is read again below, so the later reads see the default, held or
  // written.
  if (ini.ReadString("File", "Root", "").empty()) ini.WriteString("File", "Root", kDefaultDatabaseName);

  const AnsiString payrollDir = PayrollDirectory(ini.ReadString("File", "Root", ""), homeDir);
  // Root1 is written only when it differs, so an up-to-date file gets no write.
  if (ini.ReadString("File", "Root1", "") != payrollDir) ini.WriteString("File", "Root1", payrollDir);

  const AnsiString dataSource = ini.ReadString("File", "Root", "");
  // The password is read outside the try, so a failure there reaches the caller.
  const AnsiString connectionString = PayrollConnectionString(dataSource, ReadDatabasePassword(homeDir));

  try {
    // Closing first makes the new connection string and settings take effect on Open.
    ado1.Close();
    ado1.SetConnectionString(AnsiToWide(connectionString));
    ado1.SetDatabaseSettings(ReadDatabaseSettings(homeDir));
    ado1.Open();
  } catch (const std::exception&) {
    ado1.Close();
    Messages().ShowMessage(kConnectFailedMessage);
  }
}

}  // namespace zam

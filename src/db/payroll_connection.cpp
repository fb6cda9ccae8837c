#include "db/payroll_connection.h"

#include <exception>
#include <string>

#include "db/ado_connection.h"
#include "db/connection_string.h"
#include "platform/ini_file.h"
#include "platform/message_service.h"

namespace zam {

AnsiString PayrollDirectory(std::string_view root, std::string_view homeDir) {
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

void ConnectPayrollDatabase(TADOConnection& ado1, const AnsiString& homeDir) {
  TIniFile ini(homeDir + "/" + kPayrollIniName);

  if (ini.ReadString("File", "Root", "").empty()) ini.WriteString("File", "Root", kDefaultDatabaseName);

  const AnsiString payrollDir = PayrollDirectory(ini.ReadString("File", "Root", ""), homeDir);
  if (ini.ReadString("File", "Root1", "") != payrollDir) ini.WriteString("File", "Root1", payrollDir);

  const AnsiString dataSource = ini.ReadString("File", "Root", "");
  const AnsiString connectionString = PayrollConnectionString(dataSource, ReadDatabasePassword(homeDir));

  try {
    ado1.Close();
    ado1.SetConnectionString(AnsiToWide(connectionString));
    ado1.Open();
  } catch (const std::exception&) {
    ado1.Close();
    Messages().ShowMessage(kConnectFailedMessage);
  }
}

}  // namespace zam

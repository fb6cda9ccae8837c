#pragma once
// Finding and connecting the payroll database.
//
// The HR system's orvex.ini in the working directory names the database
// (section [File], key Root, default "QUILLBANK.mdb") and keeps the payroll
// directory (key Root1), which is brought up to date here. The database
// password is a setting of this program, not of the HR system: key
// DbPassword of section [Database] in bracket-update.ini beside orvex.ini,
// "QT27419306" when absent. It is only read, never written, and never shown.
// The same section chooses the database driver (db/database_settings.h).

#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi.h"

namespace zam {

class TADOConnection;

inline constexpr char kPayrollIniName[] = "orvex.ini";
inline constexpr char kPayrollSettingsName[] = "bracket-update.ini";
inline constexpr char kDefaultDatabaseName[] = "QUILLBANK.mdb";
inline constexpr char kDefaultDatabasePassword[] = "QT27419306";
inline constexpr char kConnectFailedMessage[] = "資料庫連線錯誤，請重新設定資料庫連線...";  // UTF-8

// The directory part of `root` (up to and including its last '/', never a
// trail byte of a double-byte character), or `homeDir` when it has none.
AnsiString PayrollDirectory(std::string_view root, std::string_view homeDir);

// The Jet OLE DB 4.0 connection string for `dataSource`. The data source and
// the password are quoted where they hold ';', a quote or outer blanks, so
// a file name cannot add keywords to the string.
AnsiString PayrollConnectionString(std::string_view dataSource, std::string_view password);

// The database password setting read from `homeDir`.
AnsiString ReadDatabasePassword(const AnsiString& homeDir);

// Reads (and where needed writes) homeDir + "/orvex.ini", then disconnects
// `ado1`, sets the connection string and the database settings and
// connects. A connection failure is
// shown through Messages() and leaves `ado1` closed; it is not reported to
// the caller. A failed write of the INI file raises EIniFileException before
// anything is connected.
//
// With `heldWrites`, orvex.ini is only read: each write it would get is
// added there instead, as "[Section] Key=Value" (UTF-8), and later reads
// see the value as if it had been written.
void ConnectPayrollDatabase(TADOConnection& ado1, const AnsiString& homeDir,
                            std::vector<std::string>* heldWrites = nullptr);

}  // namespace zam

/*
 * Backs up the bracket tables before an update. BackupSetting reads the Update/Backup key of the
 * settings file in the home directory. BackupBracketTables makes a time-stamped folder under the
 * backup folder and saves each table of kBracketTables into it through the given in-memory table.
 */
#include "brackets/bracket_backup.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "brackets/bracket_tools.h"
#include "db/payroll_connection.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/ini_file.h"

namespace zam {
namespace {

// Folders tried for one stamp before giving up.
constexpr int kMaxFoldersPerStamp = 100;

// Produces YYYYMMDD-HHMMSS from the decoded time.
std::string StampText(double now) {
  const DateTimeParts t = DecodeDateTime(now);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// Case-insensitive, so "OFF" and "False" count as off too.
bool IsOff(std::string value) {
  for (char& c : value)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return value == "0" || value == "false" || value == "no" || value == "off";
}

}  // namespace

bool BackupSetting(const AnsiString& homeDir) {
  const TIniFile settings(homeDir + "/" + kPayrollSettingsName);
  // A missing key reads as "1", so backups are on by default.
  return !IsOff(settings.ReadString("Update", "Backup", "1"));
}

AnsiString BackupBracketTables(TADOConnection& connection, TzamMemTable& table, const AnsiString& homeDir,
                               double now) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(AnsiToUtf8(homeDir)) / kBackupFolderName;
  fs::create_directories(root);
  const std::string stamp = StampText(now);
  std::string name = stamp;
  // create_directory returns false when the folder exists. Names go stamp, stamp-2, up to
  // stamp-100, and the call throws after 100 tries.
  for (int n = 2; !fs::create_directory(root / name); ++n) {
    if (n > kMaxFoldersPerStamp) throw EFCreateError((root / stamp).string(), "Folder exists.");
    name = stamp + "-" + std::to_string(n);
  }
  const AnsiString folder = homeDir + "/" + kBackupFolderName + "/" + name;
  for (const TBracketTable& bracket : kBracketTables) {
    // The one table is reloaded for each bracket before it is saved.
    ReadBracketTable(connection, table, bracket);
    table.SaveTableFile(folder + "/" + AnsiString(bracket.dataFile));
  }
  return folder;
}

}  // namespace zam

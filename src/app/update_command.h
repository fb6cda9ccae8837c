#pragma once
// The update without a window, for roll-outs over many payroll directories:
//
//   bracket-update update [--check] [--from DATADIR] [--no-backup] [--json] [DIR ...]
//
// For each DIR in turn (default: the current directory) the update runs in
// DIR as the Update button runs it in its working directory, through the
// same code (TBracketTools::UpdateTables). What the window would show in
// message boxes goes to standard error, a line each, in UTF-8; the report
// goes to standard output (text, or one JSON document with --json).

#include <string>
#include <vector>

#include "brackets/bracket_tools.h"

namespace zam {

inline constexpr int kExitUpdated = 0;     // every DIR updated (with --check: would be)
inline constexpr int kExitNotUpdated = 1;  // some DIR was not
inline constexpr int kExitUsage = 2;       // bad command line

extern const char* const kUpdateUsage;

struct TUpdateCommandLine {
  bool check = false;
  bool noBackup = false;
  bool json = false;
  bool help = false;
  std::string from;               // DATADIR, empty when not given
  std::vector<std::string> dirs;  // as given; none means the current directory
};

// Parses the arguments after "update". Raises EConvertError with the
// reason for a usage error.
TUpdateCommandLine ParseUpdateCommandLine(const std::vector<std::string>& args);

// What became of one DIR.
struct TDirectoryReport {
  std::string path;  // absolute (UTF-8)
  bool updated = false;
  std::vector<std::string> messages;  // the texts shown, in order
  TUpdateRun run;
};

// Runs the command (arguments after "update") and returns its exit status.
// Needs a QCoreApplication (for the database drivers), no window system.
int RunUpdateCommand(const std::vector<std::string>& args);

// The reports, as text lines or as one JSON document.
std::string UpdateReportText(const std::vector<TDirectoryReport>& reports, bool dryRun);
std::string UpdateReportJson(const std::vector<TDirectoryReport>& reports, bool dryRun);

}  // namespace zam

/*
 * Runs the bracket update without a window over a list of directories. It parses the arguments,
 * then for each directory enters it as the working directory, runs TBracketTools::UpdateTables
 * with a run built from the options, and returns to the starting directory. A CommandMessages
 * service is installed for the whole loop. It echoes each message to standard error and files it
 * in the current directory's report. Afterwards the previous service is restored, the reports are
 * printed as text or JSON, and the exit status is 0 only if every report is updated.
 */
#include "app/update_command.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/error_report.h"
#include "brackets/bracket_backup.h"
#include "platform/exceptions.h"
#include "platform/message_service.h"
#include "platform/terminal.h"

namespace zam {
namespace {

namespace fs = std::filesystem;

// Tables of more rows than this get a progress bar on a terminal.
constexpr int kBarFromRows = 10'000;
// The bar's width in characters. The filled part is done * kBarWidth / total.
constexpr int kBarWidth = 30;

// Flushes at once so that a bar redrawn after a carriage return shows immediately.
void WriteErr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The window's message boxes as lines on standard error, kept for the
// report of the DIR being updated.
class CommandMessages final : public MessageService {
 public:
  void ShowMessage(const std::string& utf8Text) override {
    WriteErr(utf8Text + "\n");
    // UpdateDirectory points report at the directory being run, and RunUpdateCommand clears it
    // after the loop. A message outside any run goes only to standard error.
    if (report != nullptr) report->messages.push_back(utf8Text);
  }
  TDirectoryReport* report = nullptr;
};

// One line per table on a terminal: the row count, or a bar that fills in
// place for a large table.
class ProgressLine {
 public:
  void operator()(const TBracketTable& table, int done, int total) {
    // Skips a repeated call for the same table and count, so the same line is not written twice.
    if (&table == table_ && done == done_) return;
    table_ = &table;
    done_ = done;
    const std::string name(table.table);
    // A table of 10,000 rows or fewer prints nothing until done reaches total, then one line such
    // as "name: 10000 rows".
    if (total <= kBarFromRows) {
      if (done == total) WriteErr("  " + name + ": " + std::to_string(total) + " rows\n");
      return;
    }
    // Widened so that done * 30 cannot overflow int. For example, 25,000 of 100,000 gives 7 '#'
    // and 23 '.'.
    const int filled = static_cast<int>(static_cast<long long>(done) * kBarWidth / total);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    // The carriage return redraws the bar in place, and a newline ends it only when the table is
    // complete.
    WriteErr("\r  " + name + " [" + bar + "] " + std::to_string(done) + "/" + std::to_string(total) +
             (done == total ? "\n" : ""));
  }

 private:
  const TBracketTable* table_ = nullptr;
  int done_ = -1;
};

// The working directory for the run, as the window's FormCreate records it.
AnsiString CurrentDirectoryAnsi() { return Utf8ToAnsi(fs::current_path().string()); }

// A directory that cannot be entered, or any exception, leaves report.updated false, with the
// reason among the report's messages.
void UpdateDirectory(const TUpdateCommandLine& line, const AnsiString& dataDir, TDirectoryReport& report,
                     CommandMessages& messages) {
  messages.report = &report;
  std::error_code error;
  // This changes the process's working directory, which RunUpdateCommand restores after each
  // directory.
  fs::current_path(report.path, error);
  if (error) {
    messages.ShowMessage(WithFullStopUtf8("Cannot open directory \"" + report.path + "\": " + error.message()));
    return;
  }
  ProgressLine progress;
  try {
    TBracketTools tools(CurrentDirectoryAnsi(), TBracketShell{});
    report.run.dataDir = dataDir;
    report.run.dryRun = line.check;
    // A backup is made only for a real update that --no-backup does not turn off and that the
    // directory's settings allow.
    report.run.backup = !line.check && !line.noBackup && BackupSetting(tools.HomeDir());
    // std::ref keeps the one ProgressLine, so its memory of the last table and count lasts across
    // calls.
    if (IsTerminal(stderr)) report.run.OnProgress = std::ref(progress);
    report.updated = tools.UpdateTables(report.run);
  } catch (...) {
    // What the window's default error report would show.
    try {
      // Rethrows only to sort the exception. An EAbort is dropped silently.
      throw;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      messages.ShowMessage(ErrorReportText(e));
    } catch (...) {
      messages.ShowMessage(WithFullStopUtf8("Unknown error"));
    }
    // Without an update and outside a check, each table's rowsAfter is then set back to
    // rowsBefore.
    report.updated = false;
  }
  // A cancelled update leaves every table as it was.
  if (!report.updated && !line.check)
    for (auto& counts : report.run.counts) counts.rowsAfter = counts.rowsBefore;
}

}  // namespace

// Goes to standard output for --help, and to standard error after a usage error.
const char* const kUpdateUsage =
    "usage: bracket-update                 the window\n"
    "       bracket-update update [--check] [--from DATADIR] [--no-backup] [--json] [DIR ...]\n"
    "\n"
    "  Updates the five bracket tables in each payroll directory DIR (default: the\n"
    "  current directory) from the data files mtPER_* there.\n"
    "  --check       run the update and roll it back; report what it would do\n"
    "  --from DIR    read the data files from this folder instead\n"
    "  --no-backup   do not save the tables into DIR/backup/YYYYMMDD-HHMMSS first\n"
    "  --json        the report as one JSON document\n"
    "Exit status: 0 every DIR updated (or would be), 1 some DIR not, 2 usage error.\n";

// Non-options, a lone "-", empty strings and everything after "--" become directories. For
// example, ["--from=x", "a", "--", "--json"] gives from "x" and the directories "a" and "--json".
TUpdateCommandLine ParseUpdateCommandLine(const std::vector<std::string>& args) {
  TUpdateCommandLine line;
  bool options = true;
  bool fromSeen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      line.dirs.push_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "--check") {
      line.check = true;
    } else if (arg == "--no-backup") {
      line.noBackup = true;
    } else if (arg == "--json") {
      line.json = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--from" || arg.rfind("--from=", 0) == 0) {
      // Either form counts, so "--from a --from=b" is refused.
      if (fromSeen) throw EConvertError("--from given twice");
      fromSeen = true;
      if (arg == "--from") {
        if (i + 1 >= args.size()) throw EConvertError("--from needs a folder");
        line.from = args[++i];
      } else {
        // Drops the 7 characters of "--from=". A bare "--from=" leaves from empty and is refused
        // below.
        line.from = arg.substr(7);
      }
      if (line.from.empty()) throw EConvertError("--from needs a folder");
    } else {
      throw EConvertError("unknown option " + arg);
    }
  }
  // Checked after the loop, so an empty name given after "--" is refused too.
  for (const std::string& dir : line.dirs)
    if (dir.empty()) throw EConvertError("an empty directory name");
  return line;
}

int RunUpdateCommand(const std::vector<std::string>& args) {
  UseUtf8Console();
  TUpdateCommandLine line;
  try {
    line = ParseUpdateCommandLine(args);
  } catch (const EConvertError& e) {
    WriteErr("bracket-update: " + e.Message() + "\n" + kUpdateUsage);
    return kExitUsage;
  }
  if (line.help) {
    std::fputs(kUpdateUsage, stdout);
    // Help overrides every other option and directory; nothing is updated.
    return kExitUpdated;
  }
  if (line.dirs.empty()) line.dirs.push_back(".");

  // Relative directories are made absolute against this path. That holds only because each pass
  // returns here.
  const fs::path start = fs::current_path();
  // Made absolute before any directory change, so it names the same folder for every DIR.
  const AnsiString dataDir = line.from.empty() ? AnsiString() : Utf8ToAnsi(fs::absolute(line.from).string());
  std::vector<TDirectoryReport> reports(line.dirs.size());
  CommandMessages messages;
  MessageService* previous = SetMessageService(&messages);
  for (std::size_t i = 0; i < line.dirs.size(); ++i) {
    reports[i].path = fs::absolute(line.dirs[i]).lexically_normal().string();
    // Trims a trailing separator but keeps the root "/". For example, "a/b/" run from "/w" becomes
    // "/w/a/b".
    if (reports[i].path.size() > 1 && reports[i].path.back() == '/') reports[i].path.pop_back();
    UpdateDirectory(line, dataDir, reports[i], messages);
    std::error_code ignored;
    fs::current_path(start, ignored);
  }
  // Cleared before the old service comes back, so no later message lands in a finished report.
  messages.report = nullptr;
  SetMessageService(previous);

  const std::string out =
      line.json ? UpdateReportJson(reports, line.check) : UpdateReportText(reports, line.check);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // Never vacuous, since an empty directory list has become ".".
  const bool all = std::all_of(reports.begin(), reports.end(), [](const TDirectoryReport& r) { return r.updated; });
  return all ? kExitUpdated : kExitNotUpdated;
}

}  // namespace zam

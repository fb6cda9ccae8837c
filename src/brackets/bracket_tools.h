#pragma once
// The components of the main window that the bracket tools work with, and
// the tools themselves: the Update button's handler (bn1Click) and the
// hidden read and save buttons' handlers (btnREAD1Click, btnSAVE1Click).
//
// The object owns, for its whole life, the connection ADO1, the table file
// format zambnrystrmfrmt1 and the in-memory table mt1 whose DefaultFormat it
// is, and remembers the working directory FHomeDir where orvex.ini is looked
// for. What the handlers need from the window system (the wait window and
// closing the main window) comes in through TBracketShell, so the handlers
// run the same with a real window, offscreen or with no display at all.
// Messages to the operator go through Messages() (platform/message_service.h).
//
// Handlers let every error they do not handle themselves escape to the
// caller, which shows it in the application's default error report.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brackets/bracket_row_copy.h"
#include "brackets/bracket_tables.h"
#include "db/ado_connection.h"
#include "memtable/mem_table.h"
#include "platform/ansi.h"
#include "tablefile/binary_stream_format.h"

namespace zam {

// One run of the update and what came of it. The Update button runs it
// with the backup setting and nothing else; the update command fills in
// the rest.
struct TUpdateRun {
  // Where the data files are read from (ANSI); empty for the current
  // directory, where the button reads them.
  AnsiString dataDir;
  // Saves the five tables into FHomeDir/backup/YYYYMMDD-HHMMSS before they
  // are emptied, inside the transaction.
  bool backup = false;
  // Everything inside the transaction, then rolled back; orvex.ini is not
  // written (the writes it would get are kept in iniWrites instead) and the
  // success message is not shown.
  bool dryRun = false;
  // While a table's rows go in: the table, the rows done so far and the
  // rows of its data file. Called at the start and end of each table and
  // every kProgressStep rows in between.
  std::function<void(const TBracketTable& table, int done, int total)> OnProgress;
  static constexpr int kProgressStep = 1024;

  // Filled in by the run. Counts are -1 where the run did not get so far.
  struct TableCounts {
    int rowsBefore = -1;  // when the transaction began
    int rowsAfter = -1;   // when the table's rows were all in
  };
  std::array<TableCounts, kBracketTables.size()> counts{};
  AnsiString backupFolder;             // the backup made, empty when none
  std::vector<std::string> iniWrites;  // dry run: "[File] Root1=..." (UTF-8)
  std::string error;                   // the error that cancelled it (UTF-8), empty for a silent abort
  bool completed = false;              // committed (dry run: got as far as the commit)
};

struct TBracketShell {
  // Shows a new wait window with the message (UTF-8), or releases the
  // current one for "CLOSE".
  std::function<void(const std::string& message)> ShowWait;
  // Closes the main window, which ends the program.
  std::function<void()> CloseMainWindow;
};

class TBracketTools {
 public:
  TBracketTools(AnsiString homeDir, TBracketShell shell);
  ~TBracketTools();
  TBracketTools(const TBracketTools&) = delete;
  TBracketTools& operator=(const TBracketTools&) = delete;

  // Replaces the rows of the five bracket tables by those of the five data
  // files in the current directory, in one transaction, then closes the
  // main window.
  void bn1Click();
  // The update's steps (steps 1 to 9 of the Update button: connect, wait
  // window, transaction, optional backup, delete, fill, commit or
  // cancellation) as `run` asks, without closing the main window. Returns
  // run.completed. An error of the failure path itself escapes, as from
  // bn1Click.
  bool UpdateTables(TUpdateRun& run);
  // Reads the table of the read button named `senderName` into mt1.
  // Any other name: nothing happens.
  void btnREAD1Click(std::string_view senderName);
  // Saves mt1 into the data file of the save button named `senderName`.
  // Any other name: nothing happens.
  void btnSAVE1Click(std::string_view senderName);

  const AnsiString& HomeDir() const noexcept { return FHomeDir; }

  // Components, declared in this order so that mt1 is destroyed before
  // its format and both before the connection.
  TADOConnection ADO1;
  TzamBinaryStreamFormat zambnrystrmfrmt1;
  TzamMemTable mt1;

 private:
  void ShowWait(const std::string& message);

  AnsiString FHomeDir;
  TBracketShell FShell;
};

// The steps of the tools without connecting, messages or windows, for
// whoever makes data files from a database of their own (demo data, tests).
//
// Opens "SELECT * FROM <table>" on `connection`, closes `table` and copies
// the query's structure and rows into it (CopyFromDataSet with coStructure).
void ReadBracketTable(TADOConnection& connection, TzamMemTable& table, const TBracketTable& bracket);
// The number of rows in the table, through "SELECT COUNT(*) FROM <table>"
// on `connection` (inside its transaction when one is open).
int CountBracketRows(TADOConnection& connection, const TBracketTable& bracket);

}  // namespace zam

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

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brackets/bracket_tables.h"
#include "db/ado_connection.h"
#include "memtable/mem_table.h"
#include "platform/ansi.h"
#include "tablefile/binary_stream_format.h"

namespace zam {

class TADOQuery;
class TField;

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
// The rows of one table going into the database, one Insert per row of
// `source`: appends a row to the open `query`, copies every field of
// `source`'s current row into the query field of the same name (without
// regard to case), stamps BUILD_TIME with `now` and posts. The query's
// fields are looked up for the first row and kept for the following ones:
// use one object per source table and query.
class TBracketRowCopy {
 public:
  void Insert(TzamMemTable& source, TADOQuery& query, double now);

 private:
  const TzamMemTable* FSource = nullptr;
  std::vector<TField*> FTargets;
  TField* FBuildTime = nullptr;
};

}  // namespace zam

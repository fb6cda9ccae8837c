/*
 * Sets up the tools' components and holds two steps that work on any given connection: reading a
 * bracket table into an in-memory table, and counting its rows. The constructor turns off the
 * connection's login prompt and gives mt1 its file format.
 */
#include "brackets/bracket_tools.h"

#include <utility>

#include "db/ado_query.h"
#include "memtable/copy_options.h"

namespace zam {

TBracketTools::TBracketTools(AnsiString homeDir, TBracketShell shell)
    : FHomeDir(std::move(homeDir)), FShell(std::move(shell)) {
  ADO1.SetLoginPrompt(false);
  mt1.SetDefaultFormat(&zambnrystrmfrmt1);
}

TBracketTools::~TBracketTools() = default;

void TBracketTools::ShowWait(const std::string& message) {
  if (FShell.ShowWait) FShell.ShowWait(message);
}

void ReadBracketTable(TADOConnection& connection, TzamMemTable& table, const TBracketTable& bracket) {
  auto query = std::make_unique<TADOQuery>();
  query->SetConnection(&connection);
  query->SetPrepared(true);
  query->SQL().Clear();
  query->SQL().Add(SelectStatement(bracket));
  query->Open();
  // Closed only once the query is open: a failing open leaves the table as it was.
  table.Close();
  table.CopyFromDataSet(*query, TzamCopyOptions{coStructure});
  query->Close();
}

int CountBracketRows(TADOConnection& connection, const TBracketTable& bracket) {
  TADOQuery query;
  query.SetConnection(&connection);
  query.SQL().Add("SELECT COUNT(*) FROM " + AnsiString(bracket.table));
  query.Open();
  // COUNT(*) yields one row with one column, so field 0 holds the count.
  const int count = query.Fields(0).AsInteger();
  query.Close();
  return count;
}

}  // namespace zam

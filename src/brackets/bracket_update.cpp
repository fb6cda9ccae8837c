// The Update button: the five bracket tables replaced by the rows of the
// five data files, in one transaction.

#include <memory>

#include "brackets/bracket_tools.h"
#include "db/ado_query.h"
#include "db/payroll_connection.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/message_service.h"

namespace zam {
namespace {

void SetStatement(TADOQuery& query, const AnsiString& statement) {
  query.SQL().Clear();  // closes the query
  query.SQL().Add(statement);
}

}  // namespace

void TBracketRowCopy::Insert(TzamMemTable& source, TADOQuery& query, double now) {
  query.Append();
  const int fieldCount = source.FieldCount();
  // The query's fields by name, looked up in the same order and at the same
  // point as row by row (so a missing one fails the first row), then kept:
  // neither dataset changes its fields while the rows go in.
  if (FSource != &source || FTargets.size() != static_cast<std::size_t>(fieldCount)) {
    FTargets.clear();
    FBuildTime = nullptr;
    for (int i = 0; i < fieldCount; ++i) FTargets.push_back(&query.FieldByName(source.Fields(i).FieldName()));
    FBuildTime = &query.FieldByName(kBuildTimeField);
    FSource = &source;
  }
  for (int i = 0; i < fieldCount; ++i) {
    // A null value clears the query field.
    FTargets[static_cast<std::size_t>(i)]->SetAsVariant(source.Fields(i).AsVariant());
  }
  // After the copy, so that a BUILD_TIME carried by the data file is replaced.
  FBuildTime->SetAsDateTime(now);
  query.Post();
}

void TBracketTools::bn1Click() {
  // A connection failure is reported there; the update goes on and fails
  // at its first use of the connection.
  ConnectPayrollDatabase(ADO1, FHomeDir);
  ShowWait(kUpdatingMessage);

  {
    auto query = std::make_unique<TADOQuery>();
    // Whatever escapes below (an error of the failure path itself) still
    // frees the query on its way out.
    try {
      ADO1.BeginTrans();

      for (const TBracketTable& bracket : kBracketTables) {
        query->Close();
        query->SetConnection(&ADO1);
        query->SetPrepared(true);
        SetStatement(*query, DeleteStatement(bracket));
        query->ExecSQL();
      }

      for (const TBracketTable& bracket : kBracketTables) {
        mt1.Close();
        try {
          mt1.LoadTableFile(AnsiString(bracket.dataFile));
          mt1.Open();
        } catch (...) {
          Messages().ShowMessage(LoadFailedMessage(bracket));
          throw EAbort();
        }

        SetStatement(*query, SelectStatement(bracket));
        query->Open();
        TBracketRowCopy copy;
        while (!mt1.Eof()) {
          copy.Insert(mt1, *query, Now());
          mt1.Next();
        }
      }

      ADO1.CommitTrans();
      ShowWait(kCloseWaitWindow);
      Messages().ShowMessage(kUpdateDoneMessage);
    } catch (...) {
      // The error's own text is not shown. An error of this path itself
      // (a roll back on a closed connection) escapes from here.
      ADO1.RollbackTrans();
      ShowWait(kCloseWaitWindow);
      Messages().ShowMessage(kUpdateCancelledMessage);
    }
    query.reset();
  }

  if (FShell.CloseMainWindow) FShell.CloseMainWindow();
}

}  // namespace zam

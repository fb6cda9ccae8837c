// The Update button: the five bracket tables replaced by the rows of the
// five data files, in one transaction.

#include <exception>
#include <memory>
#include <string>

#include "brackets/bracket_backup.h"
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

AnsiString DataFilePath(const TUpdateRun& run, const TBracketTable& bracket) {
  if (run.dataDir.empty()) return AnsiString(bracket.dataFile);
  return run.dataDir + "/" + AnsiString(bracket.dataFile);
}

// The text of the error being handled (UTF-8); empty for a silent abort.
std::string CurrentErrorText() {
  try {
    throw;
  } catch (const EAbort&) {
    return {};
  } catch (const Exception& error) {
    return AnsiToUtf8(error.Message());
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

void TBracketTools::bn1Click() {
  TUpdateRun run;
  run.backup = BackupSetting(FHomeDir);
  UpdateTables(run);
  if (FShell.CloseMainWindow) FShell.CloseMainWindow();
}

bool TBracketTools::UpdateTables(TUpdateRun& run) {
  // A connection failure is reported there; the update goes on and fails
  // at its first use of the connection.
  ConnectPayrollDatabase(ADO1, FHomeDir, run.dryRun ? &run.iniWrites : nullptr);
  ShowWait(kUpdatingMessage);

  {
    auto query = std::make_unique<TADOQuery>();
    // Whatever escapes below (an error of the failure path itself) still
    // frees the query on its way out.
    try {
      ADO1.BeginTrans();

      for (std::size_t i = 0; i < kBracketTables.size(); ++i)
        run.counts[i].rowsBefore = CountBracketRows(ADO1, kBracketTables[i]);
      if (run.backup) {
        // Inside the transaction: the copy is exactly what gets replaced.
        try {
          run.backupFolder = BackupBracketTables(ADO1, mt1, FHomeDir, Now());
        } catch (...) {
          Messages().ShowMessage(kBackupFailedMessage);
          throw EAbort();
        }
      }

      for (const TBracketTable& bracket : kBracketTables) {
        query->Close();
        query->SetConnection(&ADO1);
        query->SetPrepared(true);
        SetStatement(*query, DeleteStatement(bracket));
        query->ExecSQL();
      }

      for (std::size_t i = 0; i < kBracketTables.size(); ++i) {
        const TBracketTable& bracket = kBracketTables[i];
        mt1.Close();
        try {
          mt1.LoadTableFile(DataFilePath(run, bracket));
          mt1.Open();
        } catch (...) {
          Messages().ShowMessage(LoadFailedMessage(bracket));
          throw EAbort();
        }

        SetStatement(*query, SelectStatement(bracket));
        query->Open();
        TBracketRowCopy copy;
        const int total = run.OnProgress ? mt1.RecordCount() : 0;
        int done = 0;
        if (run.OnProgress) run.OnProgress(bracket, done, total);
        while (!mt1.Eof()) {
          copy.Insert(mt1, *query, Now());
          mt1.Next();
          if (run.OnProgress && ++done % TUpdateRun::kProgressStep == 0) run.OnProgress(bracket, done, total);
        }
        if (run.OnProgress) run.OnProgress(bracket, total, total);
        run.counts[i].rowsAfter = CountBracketRows(ADO1, bracket);
      }

      if (run.dryRun) {
        ADO1.RollbackTrans();
        run.completed = true;
        ShowWait(kCloseWaitWindow);
      } else {
        ADO1.CommitTrans();
        run.completed = true;
        ShowWait(kCloseWaitWindow);
        Messages().ShowMessage(kUpdateDoneMessage);
      }
    } catch (...) {
      // The error's own text is not shown; the run keeps it for its report.
      // An error of this path itself (a roll back on a closed connection)
      // escapes from here.
      if (!run.completed) run.error = CurrentErrorText();
      ADO1.RollbackTrans();
      ShowWait(kCloseWaitWindow);
      Messages().ShowMessage(kUpdateCancelledMessage);
    }
    query.reset();
  }
  return run.completed;
}

}  // namespace zam

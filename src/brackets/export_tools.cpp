// The hidden maintenance tools: read a bracket table into mt1, save mt1
// into a data file. Neither catches errors.

#include "brackets/bracket_tools.h"
#include "db/payroll_connection.h"
#include "platform/message_service.h"

namespace zam {

void TBracketTools::btnREAD1Click(std::string_view senderName) {
  const TBracketTable* bracket = TableOfReadButton(senderName);
  if (bracket == nullptr) return;
  ConnectPayrollDatabase(ADO1, FHomeDir);
  ReadBracketTable(ADO1, mt1, *bracket);
  Messages().ShowMessage(kReadDoneMessage);
}

void TBracketTools::btnSAVE1Click(std::string_view senderName) {
  const TBracketTable* bracket = TableOfSaveButton(senderName);
  if (bracket == nullptr) return;
  mt1.SaveTableFile(AnsiString(bracket->dataFile));
  Messages().ShowMessage(kSavedMessage);
}

}  // namespace zam

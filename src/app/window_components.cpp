#include "app/window_components.h"

#include <QObject>

#include "app/main_window.h"
#include "app/wait_window.h"
#include "brackets/bracket_tools.h"

namespace zam {
namespace {

// Holds the tools as a child object of the window, so that the window owns
// them for its whole life.
class TComponentHolder final : public QObject {
 public:
  TComponentHolder(TfrmMain& frmMain)
      : QObject(&frmMain),
        tools(frmMain.HomeDir(),
              TBracketShell{[](const std::string& message) { ShowWait(message); }, [&frmMain] { frmMain.close(); }}) {
    setObjectName(QStringLiteral("components"));
  }
  TBracketTools tools;
};

}  // namespace

TBracketTools& InstallWindowComponents(TfrmMain& frmMain) {
  auto* holder = new TComponentHolder(frmMain);
  TBracketTools* tools = &holder->tools;
  frmMain.OnUpdateClick = [tools] { tools->bn1Click(); };
  frmMain.OnReadClick = [tools](const std::string& name) { tools->btnREAD1Click(name); };
  frmMain.OnSaveClick = [tools](const std::string& name) { tools->btnSAVE1Click(name); };
  return *tools;
}

}  // namespace zam

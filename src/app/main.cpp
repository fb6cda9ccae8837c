// Program start. Without arguments: the application object, its title, the
// main window and the message loop, which ends when the main window closes.
// "bracket-update update ...": the update without a window (update_command.h),
// on a core application that needs no display.

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_message_service.h"
#include "app/update_command.h"
#include "app/window_components.h"

int main(int argc, char* argv[]) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "update") {
    const std::vector<std::string> args(argv + 2, argv + argc);
    QCoreApplication application(argc, argv);
    return zam::RunUpdateCommand(args);
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(zam::kUpdateUsage, stdout);
    return zam::kExitUpdated;
  }
  // Anything else that is not an option (Qt's own, such as -platform) is a
  // command this program does not have.
  if (!command.empty() && command[0] != '-') {
    std::fprintf(stderr, "bracket-update: unknown command %s\n%s", command.c_str(), zam::kUpdateUsage);
    return zam::kExitUsage;
  }

  QApplication application(argc, argv);
  zam::SetApplicationTitle(QString::fromUtf8(zam::kApplicationTitle));

  zam::QtMessageService messages;
  zam::SetMessageService(&messages);

  zam::TfrmMain frmMain;
  zam::InstallWindowComponents(frmMain);
  frmMain.show();
  const int result = QApplication::exec();

  zam::SetMessageService(nullptr);
  return result;
}

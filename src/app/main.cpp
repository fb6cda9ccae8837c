// Program start: the application object, its title, the main window and
// the message loop, which ends when the main window closes.

#include <QApplication>

#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_message_service.h"
#include "app/window_components.h"

int main(int argc, char* argv[]) {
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

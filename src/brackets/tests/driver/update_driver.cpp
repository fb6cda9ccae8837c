// bracket-update-driver: the program with its Update button pressed, for
// tests that run the update in a process of their own. Starts the main
// window in the current directory (offscreen unless QT_QPA_PLATFORM says
// otherwise), presses Update once the loop runs, answers every message box
// with OK and prints its text on a line of its own to standard output.
// Exit status 0 when the update closed the main window, 3 when the window
// stayed open. With the argument --keep-boxes, boxes are printed and left
// up, for a test that looks at the screen and then ends the process.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_message_service.h"
#include "app/window_components.h"

int main(int argc, char* argv[]) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  zam::SetApplicationTitle(QString::fromUtf8(zam::kApplicationTitle));
  zam::QtMessageService messages;
  zam::SetMessageService(&messages);

  zam::TfrmMain frmMain;
  zam::InstallWindowComponents(frmMain);
  frmMain.show();

  QTimer answer;
  answer.setInterval(2);
  const bool keepBoxes = argc > 1 && std::strcmp(argv[1], "--keep-boxes") == 0;
  QObject::connect(&answer, &QTimer::timeout, [keepBoxes] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    std::printf("%s\n", box->text().toUtf8().constData());
    std::fflush(stdout);
    if (keepBoxes) return;
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->reject();
  });
  answer.start();

  bool closed = false;
  QTimer::singleShot(0, &frmMain, [&] {
    frmMain.findChild<QPushButton*>(QStringLiteral("bn1"))->click();
    closed = !frmMain.isVisible();
    if (!closed) QCoreApplication::exit(3);
  });
  const int result = QApplication::exec();
  zam::SetMessageService(nullptr);
  return closed ? 0 : (result == 0 ? 3 : result);
}

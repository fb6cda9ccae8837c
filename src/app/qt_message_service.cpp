#include "app/qt_message_service.h"

#include <QMessageBox>
#include <QString>

#include "app/application.h"

namespace zam {

void QtMessageService::ShowMessage(const std::string& utf8Text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), QString::fromStdString(utf8Text), QMessageBox::Ok,
                  MainForm());
  // Owned by the main window, never by a wait window: a wait window may be
  // released while the box is up.
  box.exec();
}

}  // namespace zam

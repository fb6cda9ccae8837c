#pragma once
// Answers the next modal message box: once one is up, `inspect` sees it
// and its OK button is pressed. Polls from a timer, so it works from
// inside any event loop.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace zam::test {

inline void AnswerNextMessageBox(std::function<void(QMessageBox&)> inspect) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    timer->stop();
    timer->deleteLater();
    if (inspect) inspect(*box);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->reject();
  });
  timer->start();
}

}  // namespace zam::test

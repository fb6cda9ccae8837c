/*
 * Function-local statics hold the title and the main window and are created on first use. QPointer
 * clears itself when its widget is destroyed, so MainForm then returns null and the next
 * RegisterMainForm call takes over the slot.
 */
#include "app/application.h"

#include <QPointer>
#include <QWidget>

namespace zam {
namespace {

QString& Title() {
  static QString title;
  return title;
}

QPointer<QWidget>& MainFormSlot() {
  static QPointer<QWidget> mainForm;
  return mainForm;
}

}  // namespace

QString ApplicationTitle() { return Title(); }

void SetApplicationTitle(const QString& title) { Title() = title; }

QWidget* MainForm() { return MainFormSlot().data(); }

void RegisterMainForm(QWidget* window) {
  if (MainFormSlot().isNull()) MainFormSlot() = window;
}

}  // namespace zam

/*
 * Maps TCursor values onto Qt's application override cursor. SetScreenCursor keeps a single level
 * by replacing an existing override rather than pushing a new one, and crDefault pops every level.
 * ScreenCursor reads the state back: no override gives crDefault, a wait cursor gives crHourGlass
 * and any other shape gives crArrow.
 */
#include "app/app_cursor.h"

#include <QApplication>
#include <QCursor>

namespace zam {
namespace {

Qt::CursorShape ShapeOf(TCursor cursor) {
  switch (cursor) {
    case crHourGlass:
      return Qt::WaitCursor;
    case crArrow:
      return Qt::ArrowCursor;
    // Any cursor value not handled here shows as an arrow.
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

TCursor ScreenCursor() {
  const QCursor* current = QApplication::overrideCursor();
  if (current == nullptr) return crDefault;
  switch (current->shape()) {
    case Qt::WaitCursor:
      return crHourGlass;
    default:
      return crArrow;
  }
}

void SetScreenCursor(TCursor cursor) {
  if (cursor == crDefault) {
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    return;
  }
  if (QApplication::overrideCursor() != nullptr)
    QApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
  else
    QApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
}

}  // namespace zam

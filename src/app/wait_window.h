#pragma once
// The wait window: a small borderless black window with a yellow message,
// shown while a long operation runs, with the hourglass cursor for the
// whole application.

#include <QWidget>
#include <string>

#include "app/app_cursor.h"

class QLabel;
class QShowEvent;

namespace zam {

class TfrmWait : public QWidget {
 public:
  TfrmWait();
  ~TfrmWait() override;  // FormDestroy: puts back the saved cursor

  TfrmWait(const TfrmWait&) = delete;
  TfrmWait& operator=(const TfrmWait&) = delete;

  void SetMessage(const QString& message);

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow

 private:
  QWidget* Panel1 = nullptr;
  QLabel* lbMsg = nullptr;
};

// Shows a new wait window with `message` (UTF-8, shown as passed), or releases the current
// one when `message`, with its ASCII letters upper-cased, is "CLOSE". The
// release takes effect the next time events are processed (inside a
// message box, for one): only then does the window disappear and the
// cursor saved when it was shown come back.
void ShowWait(const std::string& message);

// The window most recently created by ShowWait; null once it is destroyed.
TfrmWait* CurrentWaitWindow();

// The cursor saved when a wait window was last shown.
TCursor SavedWaitCursor();

// ASCII letters a-z upper-cased; every other byte, those of multi-byte
// characters included (all 0x80 and above in UTF-8), copied unchanged.
std::string AsciiUpperCase(const std::string& text);

}  // namespace zam

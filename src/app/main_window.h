#pragma once
// The main window: the notes to the operator, the Update and Exit buttons
// and the ten maintenance buttons, which are never shown.

#include <QFont>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ansi.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QPushButton;
class QResizeEvent;

namespace zam {

class TfrmMain : public QWidget {
 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Click actions, set by whoever provides them. Each runs inside the
  // application's default error report; an unset one does nothing.
  std::function<void()> OnUpdateClick;                             // bn1
  std::function<void(const std::string& senderName)> OnReadClick;  // btnREAD1..5
  std::function<void(const std::string& senderName)> OnSaveClick;  // btnSAVE1..5

  // The process's current directory when the window was created (ANSI text).
  const AnsiString& HomeDir() const noexcept { return FHomeDir; }

  // The widget whose coordinates the controls are placed in: the client area
  // less the window's 10-pixel inner border.
  QWidget* ClientArea() const noexcept { return client_; }

  static const char* const kCaption;
  static const char* const kNotes;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void bn1Click();
  void bnExitClick();
  void btnREAD1Click(const QObject* sender);
  void btnSAVE1Click(const QObject* sender);

  QLabel* AddLabel(const char* name, const char* text, int left, int top, int width, int height);
  QPushButton* AddMaintenanceButton(const char* name, const char* text, int left, int top);

  QWidget* client_ = nullptr;
  QPushButton* bn1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* lbNotes = nullptr;
  QFrame* Bevel1 = nullptr;
  QPushButton* bnExit = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* btnSAVE1 = nullptr;
  QPushButton* btnREAD1 = nullptr;
  QPushButton* btnSAVE2 = nullptr;
  QPushButton* btnREAD2 = nullptr;
  QPushButton* btnSAVE3 = nullptr;
  QPushButton* btnREAD3 = nullptr;
  QPushButton* btnSAVE4 = nullptr;
  QPushButton* btnREAD4 = nullptr;
  QPushButton* btnSAVE5 = nullptr;
  QPushButton* btnREAD5 = nullptr;
  AnsiString FHomeDir;
};

// The shell's font: 細明體 with its usual substitutes, `pixels` high.
QFont ShellFont(int pixels);

}  // namespace zam

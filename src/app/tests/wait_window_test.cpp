/*
 * Tests the wait window. ShowWait with a message opens a new borderless, non-modal window showing
 * it and puts up the hourglass, while "CLOSE" in any ASCII case releases the current window when
 * posted events are next delivered. Each window saves the cursor it found and puts it back on
 * release, so nested windows restore in turn. SetUp requires that no cursor override or wait
 * window is left over; TearDown deletes any window named frmWait and resets the cursor so one
 * failing test does not affect the next.
 */
#include "app/wait_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <string>

#include "app/app_cursor.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_message_service.h"
#include "modal_box.h"
#include "qt_environment.h"

namespace zam {
namespace {

// True only while the application's override cursor has the wait shape.
bool HourglassIsUp() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

// Delivers posted events without running an event loop; a release requested by ShowWait("CLOSE")
// takes effect here.
void ProcessPendingMessages() { QCoreApplication::sendPostedEvents(); }

class WaitWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    // A leftover cursor or wait window from an earlier test fails here instead of skewing the
    // results.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(CurrentWaitWindow(), nullptr);
  }
  void TearDown() override {
    // Windows left up by a test, then the cursor they leave behind.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmWait") delete w;
    SetScreenCursor(crDefault);
  }
};

TEST_F(WaitWindowTest, ShowsABorderlessBlackWindowWithTheMessage) {
  ShowWait("勞保/健保 級距表 更新中請稍後....");
  TfrmWait* window = CurrentWaitWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->size(), QSize(389, 94));
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("準備資料"));
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black));

  auto* panel = window->findChild<QWidget*>("Panel1");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->geometry(), QRect(0, 0, 389, 94));
  auto* label = window->findChild<QLabel*>("lbMsg");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QString::fromUtf8("勞保/健保 級距表 更新中請稍後...."));
  EXPECT_EQ(label->geometry(), QRect(45, 33, 300, 24));
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_EQ(label->font().pixelSize(), 16);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::yellow));
  EXPECT_FALSE(label->autoFillBackground());

  // The panel is painted black inside its bevels, with the message in yellow.
  const QImage picture = window->grab().toImage();
  EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::black));
  bool yellow = false;
  for (int y = 33; y < 57 && !yellow; ++y)
    for (int x = 45; x < 345 && !yellow; ++x) yellow = picture.pixelColor(x, y) == QColor(Qt::yellow);
  EXPECT_TRUE(yellow);
}

TEST_F(WaitWindowTest, OnlyTheExactWordCloseInAsciiCaseReleases) {
  struct Case {
    const char* message;
    bool releases;
  };
  // Only the whole word matches after ASCII upper-casing; extra spaces or dots, a shorter word,
  // empty text or full-width letters open a second window showing the message as passed.
  const Case cases[] = {
      {"CLOSE", true},   {"close", true}, {"Close", true}, {"cLoSe", true},       {" CLOSE", false}, {"CLOSE.", false},
      {"CLOSE ", false}, {"CLOS", false}, {"", false},     {"ＣＬＯＳＥ", false},  // full-width letters are not ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ShowWait("first");
    QPointer<TfrmWait> first = CurrentWaitWindow();
    ShowWait(c.message);
    if (c.releases) {
      // A release does not change the current window at once; the first window stays current until
      // posted events are delivered.
      EXPECT_EQ(CurrentWaitWindow(), first.data());
      ProcessPendingMessages();
      EXPECT_TRUE(first.isNull());
    } else {
      // A new window showing the message exactly as passed.
      TfrmWait* second = CurrentWaitWindow();
      ASSERT_NE(second, first.data());
      EXPECT_TRUE(second->isVisible());
      EXPECT_EQ(second->findChild<QLabel*>("lbMsg")->text(), QString::fromUtf8(c.message));
      EXPECT_TRUE(first->isVisible());
      delete second;
      // Deleting the second window directly must leave the first one alone, even after posted
      // events are delivered.
      ProcessPendingMessages();
      EXPECT_FALSE(first.isNull());
    }
    // The first window is deleted by hand and the cursor reset, so every case starts from the same
    // state.
    delete first.data();
    SetScreenCursor(crDefault);
  }
}

TEST_F(WaitWindowTest, UpperCasingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpperCase("close"), "CLOSE");
  // Only 'a' to 'z' change; neighbouring bytes such as '{', '@' and '`' pass through unchanged.
  EXPECT_EQ(AsciiUpperCase("a-z{}@`"), "A-Z{}@`");
  // Bytes of multi-byte characters are never letters.
  EXPECT_EQ(AsciiUpperCase("\xE4\xB8\xAD\xE6\x96\x87x"), "\xE4\xB8\xAD\xE6\x96\x87X");
  EXPECT_EQ(AsciiUpperCase("中文close"), "中文CLOSE");
}

TEST_F(WaitWindowTest, ReleaseIsDeferredToTheNextMessageProcessing) {
  ShowWait("working");
  QPointer<TfrmWait> window = CurrentWaitWindow();
  EXPECT_TRUE(HourglassIsUp());
  // The first window found no override, so it saved crDefault; releasing it later removes the
  // override altogether.
  EXPECT_EQ(SavedWaitCursor(), crDefault);

  ShowWait("CLOSE");
  // Still there, still the hourglass, until messages are processed.
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(HourglassIsUp());

  ProcessPendingMessages();
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(CurrentWaitWindow(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A second release with nothing to release does no harm.
  ShowWait("CLOSE");
  ProcessPendingMessages();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Nested windows: the second one saves the hourglass the first put up, so releasing it puts the
// hourglass back, not the default cursor.
TEST_F(WaitWindowTest, TwoShowsThenOneCloseKeepTheHourglass) {
  ShowWait("one");
  QPointer<TfrmWait> first = CurrentWaitWindow();
  EXPECT_TRUE(HourglassIsUp());
  EXPECT_EQ(SavedWaitCursor(), crDefault);

  ShowWait("two");
  QPointer<TfrmWait> second = CurrentWaitWindow();
  ASSERT_NE(first.data(), second.data());
  EXPECT_TRUE(HourglassIsUp());
  EXPECT_EQ(SavedWaitCursor(), crHourGlass);  // saved while the first was up

  ShowWait("close");
  ProcessPendingMessages();
  EXPECT_TRUE(second.isNull());
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  // The second window put back what it saved: the hourglass.
  EXPECT_TRUE(HourglassIsUp());
  // Only one override level is ever kept.
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A cursor set with SetScreenCursor before the window appears is what the window saves; after
// release the override is the arrow, not removed.
TEST_F(WaitWindowTest, CursorSetByOthersIsSavedAndPutBack) {
  SetScreenCursor(crArrow);
  ShowWait("busy");
  EXPECT_TRUE(HourglassIsUp());
  EXPECT_EQ(SavedWaitCursor(), crArrow);
  ShowWait("CLOSE");
  ProcessPendingMessages();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
}

TEST_F(WaitWindowTest, CentredOverTheMainWindow) {
  TfrmMain main;
  ASSERT_EQ(MainForm(), &main);
  main.show();
  ShowWait("centred");
  const QPoint mainCentre = main.frameGeometry().center();
  const QPoint waitCentre = CurrentWaitWindow()->frameGeometry().center();
  // Within 2 pixels (Manhattan distance) rather than exact, since halving an odd size difference
  // such as 550 - 389 = 161 has to round.
  EXPECT_LE((mainCentre - waitCentre).manhattanLength(), 2);
  EXPECT_TRUE(main.isEnabled());  // not modal
}

// The way the update uses it: inside a button handler, release the window,
// then show a message; the window goes while the message is up.
TEST_F(WaitWindowTest, ReleasedWindowDisappearsInsideTheFollowingMessageBox) {
  TfrmMain main;
  main.show();
  QtMessageService messages;
  // The real message service, so Messages() shows a QMessageBox owned by the main window; the
  // previous service is put back after the loop.
  MessageService* previous = SetMessageService(&messages);

  bool beforeBox = false, insideBox = false, cursorInsideBox = true;
  QString caption, text;
  int buttons = 0;
  QPointer<TfrmWait> window;
  QEventLoop loop;
  // Runs the work from a queued call inside a local loop, as a button handler would. The release
  // is delivered by the box's own modal loop, so inside the box the window is gone and the
  // hourglass is down, while just before the box the window still exists.
  QTimer::singleShot(0, &main, [&] {
    ShowWait("勞保/健保 級距表 更新中請稍後....");
    window = CurrentWaitWindow();
    ShowWait("CLOSE");
    beforeBox = !window.isNull();
    test::AnswerNextMessageBox([&](QMessageBox& box) {
      insideBox = window.isNull();
      cursorInsideBox = HourglassIsUp();
      caption = box.windowTitle();
      text = box.text();
      buttons = static_cast<int>(box.buttons().size());
    });
    Messages().ShowMessage("資料更新完成！！");
    loop.quit();
  });
  loop.exec();
  SetMessageService(previous);

  EXPECT_TRUE(beforeBox);
  EXPECT_TRUE(insideBox);
  EXPECT_FALSE(cursorInsideBox);
  EXPECT_EQ(caption, QString::fromUtf8(kApplicationTitle));
  EXPECT_EQ(text, QString::fromUtf8("資料更新完成！！"));
  EXPECT_EQ(buttons, 1);
}

TEST_F(WaitWindowTest, AWaitWindowLeftUpDoesNotKeepTheProgramRunning) {
  TfrmMain main;
  main.show();
  ShowWait("left up");
  QPointer<TfrmWait> window = CurrentWaitWindow();
  // Exit code 99 would mean the loop did not end when the main window closed.
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(5000);
  QTimer::singleShot(0, &main, [&] { main.close(); });
  EXPECT_EQ(QApplication::exec(), 0);
  // The application owned it: it went with the end of the event loop.
  EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace zam

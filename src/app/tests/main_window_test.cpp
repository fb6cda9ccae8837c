/*
 * Tests the main window as its constructor builds it: caption, position, size and font, each
 * control's place, text and colour, the notes text, the ten maintenance buttons that stay hidden
 * and unfocusable, tab order, the button glyphs, the home directory, the click actions, and the
 * keys and close paths that end the event loop. Controls are found by object name, so these tests
 * fix the names as firmly as the geometry. Tests that need the loop to end run it through
 * RunLoopAfter, where a result of 99 means the 5-second watchdog fired instead.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/glyphs.h"
#include "platform/ansi.h"
#include "qt_environment.h"

namespace zam {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { test::App(); }

  // Finds a child by type and object name and records a failure if it is missing; it then returns
  // null, so callers assert before using it.
  template <typename T>
  T* Control(TfrmMain& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
};

TEST_F(MainWindowTest, WindowCaptionPlacementAndSize) {
  TfrmMain window;
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("111年 勞保/勞退/健保 級距更新程式"));
  EXPECT_EQ(window.pos(), QPoint(622, 278));
  EXPECT_EQ(window.size(), QSize(550, 205));
  // The client area is inset 10 pixels on each side: 550 - 2*10 = 530 wide and 205 - 2*10 = 185
  // high.
  EXPECT_EQ(window.ClientArea()->geometry(), QRect(10, 10, 530, 185));
  EXPECT_TRUE(window.windowFlags() & Qt::Window);
  EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
  // The window background uses the button colour rather than the usual window colour.
  EXPECT_EQ(window.palette().color(QPalette::Window), window.palette().color(QPalette::Button));
  EXPECT_EQ(window.font().pixelSize(), 13);
  EXPECT_EQ(window.font().families().value(0), QString::fromUtf8("細明體"));
  // Besides the first family, the font lists substitutes such as AR PL UMing TW for systems
  // without that face.
  EXPECT_TRUE(window.font().families().contains(QStringLiteral("AR PL UMing TW")));

  // Growing the window keeps every control at its place.
  window.show();
  window.resize(800, 400);
  QApplication::processEvents();
  // The client area follows the window (800 - 20 = 780, 400 - 20 = 380), but bn1 keeps its fixed
  // coordinates: controls neither stretch nor move.
  EXPECT_EQ(window.ClientArea()->geometry(), QRect(10, 10, 780, 380));
  EXPECT_EQ(Control<QPushButton>(window, "bn1")->geometry(), QRect(172, 130, 75, 30));
}

TEST_F(MainWindowTest, VisibleControlsHaveTheirPlaceSizeTextAndColour) {
  TfrmMain window;
  struct Expected {
    const char* name;
    QRect geometry;
    const char* text;
    bool blue;
  };
  const Expected labels[] = {
      {"Label1", QRect(16, 14, 70, 13), "注意事項：", true},
      {"lbNotes", QRect(85, 13, 406, 91), TfrmMain::kNotes, true},
      {"Label2", QRect(372, 138, 140, 13), "更新日期：2022/01/03", false},
  };
  for (const Expected& e : labels) {
    SCOPED_TRACE(e.name);
    auto* label = Control<QLabel>(window, e.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), window.ClientArea());
    EXPECT_EQ(label->geometry(), e.geometry);
    EXPECT_EQ(label->text(), QString::fromUtf8(e.text));
    // Plain text without word wrap, so characters are shown as typed and lines break only where
    // the text itself has breaks.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->font().pixelSize(), 13);
    EXPECT_EQ(label->foregroundRole(), QPalette::WindowText);
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              e.blue ? QColor(Qt::blue) : window.palette().color(QPalette::WindowText));
    // What is drawn: blue ink only on the blue labels.
    const QImage drawn = label->grab().toImage();
    // Checks the rendering, not just the palette: scans the grabbed picture for a strongly blue
    // pixel (blue above 0xC0, red and green below 0x80), stopping at the first one.
    bool blueInk = false;
    for (int y = 0; y < drawn.height() && !blueInk; ++y)
      for (int x = 0; x < drawn.width() && !blueInk; ++x) {
        const QColor c = drawn.pixelColor(x, y);
        blueInk = c.blue() > 0xC0 && c.red() < 0x80 && c.green() < 0x80;
      }
    EXPECT_EQ(blueInk, e.blue);
  }

  const Expected buttons[] = {
      {"bn1", QRect(172, 130, 75, 30), "更新", false},
      {"bnExit", QRect(260, 130, 75, 30), "結束", false},
  };
  for (const Expected& e : buttons) {
    SCOPED_TRACE(e.name);
    auto* button = Control<QPushButton>(window, e.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), e.geometry);
    EXPECT_EQ(button->text(), QString::fromUtf8(e.text));
    // Each visible button carries a glyph drawn at 16 by 16.
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    EXPECT_TRUE(button->isVisibleTo(&window));
  }

  auto* bevel = Control<QFrame>(window, "Bevel1");
  ASSERT_NE(bevel, nullptr);
  // A 2-pixel sunken horizontal line under the notes, above the buttons that start at y 130.
  EXPECT_EQ(bevel->geometry(), QRect(10, 118, 505, 2));
  EXPECT_EQ(bevel->frameShape(), QFrame::HLine);
  EXPECT_EQ(bevel->frameShadow(), QFrame::Sunken);
}

TEST_F(MainWindowTest, NotesAreFourItemsSeparatedByAnEmptyLine) {
  const std::string notes = TfrmMain::kNotes;
  // Fixes the exact bytes: four numbered items joined by \r\n\r\n, with no line break after the
  // last.
  EXPECT_EQ(notes,
            "1.上年度12月份薪資，請務必先結算完畢，再執行本程式。\r\n\r\n"
            "2.執行本程式時請先將資料庫備份，以免發生錯誤造成資料遺失。\r\n\r\n"
            "3.本程式請與人事薪資主程式置於同一目錄下執行。\r\n\r\n"
            "4.執行時請將所有使用者離線。");
}

TEST_F(MainWindowTest, MaintenanceButtonsAreNeverShownNorFocusable) {
  TfrmMain window;
  struct Expected {
    const char* name;
    int left, top;
    const char* text;
  };
  const Expected buttons[] = {
      {"btnREAD1", 213, 167, "勞保-讀取1"}, {"btnREAD2", 287, 167, "勞保-讀取2"}, {"btnREAD3", 367, 167, "健保-讀取1"},
      {"btnREAD4", 442, 167, "健保-讀取2"}, {"btnREAD5", 517, 167, "勞退-讀取"},  {"btnSAVE1", 213, 193, "勞保-另存1"},
      {"btnSAVE2", 287, 193, "勞保-另存2"}, {"btnSAVE3", 367, 193, "健保-另存1"}, {"btnSAVE4", 442, 193, "健保-另存2"},
      {"btnSAVE5", 517, 193, "勞退-另存"},
  };
  window.show();
  QApplication::processEvents();
  for (const Expected& e : buttons) {
    SCOPED_TRACE(e.name);
    auto* button = Control<QPushButton>(window, e.name);
    ASSERT_NE(button, nullptr);
    // Two rows, 70 by 22, at y 167 and 193; both reach past the client area's 185-pixel height at
    // the default size.
    EXPECT_EQ(button->geometry(), QRect(e.left, e.top, 70, 22));
    EXPECT_EQ(button->text(), QString::fromUtf8(e.text));
    EXPECT_EQ(button->font().pixelSize(), 11);
    EXPECT_FALSE(button->isVisible());
    // setFocus on a hidden widget does not give it focus, so hasFocus stays false even when focus
    // is asked for directly.
    button->setFocus();
    EXPECT_FALSE(button->hasFocus());
  }
}

TEST_F(MainWindowTest, TabOrderAndInitialFocus) {
  TfrmMain window;
  auto* update = Control<QPushButton>(window, "bn1");
  ASSERT_NE(update, nullptr);
  // bn1 already has focus when the window is constructed, before it is shown.
  EXPECT_EQ(window.focusWidget(), update);

  std::vector<QString> order;
  QWidget* w = update;
  // Walks the focus chain once round from bn1 and keeps only the widgets that accept Tab. The
  // hidden buttons still belong to it, SAVE before READ in each pair.
  do {
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w->objectName());
    w = w->nextInFocusChain();
  } while (w != update);
  const std::vector<QString> expected = {"bn1",      "bnExit",   "btnSAVE1", "btnREAD1", "btnSAVE2", "btnREAD2",
                                         "btnSAVE3", "btnREAD3", "btnSAVE4", "btnREAD4", "btnSAVE5", "btnREAD5"};
  EXPECT_EQ(order, expected);

  window.show();
  window.activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), update);
  // Tab passes over the hidden buttons: Exit, then back to Update.
  auto pressTab = [] {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &tab);
  };
  pressTab();
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "bnExit");
  pressTab();
  EXPECT_EQ(QApplication::focusWidget(), update);
}

TEST_F(MainWindowTest, GlyphsAreSixteenSquareWithTheBottomLeftColourTransparent) {
  struct Glyph {
    const char* name;
    QImage picture;
    QRgb transparent;
  };
  const Glyph glyphs[] = {{"database", DatabaseGlyphImage(), qRgb(0xFF, 0x00, 0xFF)},
                          {"power", PowerGlyphImage(), qRgb(0x80, 0x80, 0x00)}};
  // Each glyph is a 24-bit picture whose bottom-left pixel (0,15) is the colour made transparent.
  // WithTransparentColour must clear exactly the pixels of that colour and keep every other
  // pixel's colour, made fully opaque with alpha 0xFF.
  for (const Glyph& g : glyphs) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(g.picture.size(), QSize(16, 16));
    EXPECT_EQ(g.picture.depth(), 24);
    EXPECT_EQ(g.picture.pixel(0, 15), g.transparent);
    const QImage shown = WithTransparentColour(g.picture);
    int cleared = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool isKey = g.picture.pixel(x, y) == g.transparent;
        EXPECT_EQ(qAlpha(shown.pixel(x, y)) == 0, isKey) << x << "," << y;
        if (!isKey) {
          EXPECT_EQ(shown.pixel(x, y), g.picture.pixel(x, y) | 0xFF000000u);
        }
        cleared += isKey;
      }
    }
    // At least one pixel is cleared and fewer than half of the 256, so the glyph keeps its shape.
    EXPECT_GT(cleared, 0);
    EXPECT_LT(cleared, 128);
  }
  // The power symbol is white on red.
  const QImage power = PowerGlyphImage();
  EXPECT_EQ(power.pixel(7, 3), qRgb(0xFF, 0xFF, 0xFF));
  EXPECT_GT(qRed(power.pixel(4, 8)), 0xC0);
  EXPECT_LT(qGreen(power.pixel(4, 8)), 0x40);
  // The cylinder is blue.
  const QImage db = DatabaseGlyphImage();
  EXPECT_GT(qBlue(db.pixel(7, 7)), 0xC0);
  EXPECT_LT(qRed(db.pixel(7, 7)), 0x40);
}

TEST_F(MainWindowTest, HomeDirKeepsTheDirectoryCurrentAtCreation) {
  namespace fs = std::filesystem;
  // Moves into a new temporary directory with a non-ASCII name before constructing the window and
  // leaves it right after. HomeDir must therefore hold the directory current at construction,
  // converted from UTF-8 to code page 950.
  const fs::path before = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / "zam_app_home_資料";
  fs::create_directories(dir);
  fs::current_path(dir);
  // Read back from the system rather than taken from dir, so the comparison uses the path in the
  // form current_path reports.
  const fs::path created = fs::current_path();
  {
    TfrmMain window;
    fs::current_path(before);
    EXPECT_EQ(window.HomeDir(), Utf8ToAnsi(created.string()));
    // Code page 950 bytes of 資料, not UTF-8.
    EXPECT_EQ(window.HomeDir().substr(window.HomeDir().size() - 4), "\xB8\xEA\xAE\xC6");
  }
  // Removed only after the window is gone and the old current directory is back.
  fs::remove(dir);
}

// Each read or save action gets the clicked button's object name, so one handler can serve all
// five buttons of its kind; the names arrive in click order.
TEST_F(MainWindowTest, ButtonsCallTheirActionsWithTheSenderName) {
  TfrmMain window;
  int updates = 0;
  std::vector<std::string> reads, saves;
  window.OnUpdateClick = [&] { ++updates; };
  window.OnReadClick = [&](const std::string& name) { reads.push_back(name); };
  window.OnSaveClick = [&](const std::string& name) { saves.push_back(name); };
  Control<QPushButton>(window, "bn1")->click();
  for (const char* name : {"btnREAD1", "btnREAD5", "btnSAVE3", "btnSAVE2"}) Control<QPushButton>(window, name)->click();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(reads, (std::vector<std::string>{"btnREAD1", "btnREAD5"}));
  EXPECT_EQ(saves, (std::vector<std::string>{"btnSAVE3", "btnSAVE2"}));

  // Without actions set, the clicks do nothing.
  TfrmMain bare;
  // With no actions set, the clicks must simply return; the test passes if nothing throws or
  // crashes.
  Control<QPushButton>(bare, "bn1")->click();
  Control<QPushButton>(bare, "btnREAD2")->click();
}

// Runs the event loop until it ends or a watchdog stops it (result 99).
int RunLoopAfter(const std::function<void()>& action) {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // Fires only if the loop is still running after 5 seconds; a proper close ends it first with
  // result 0.
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(5000);
  // Queued with a zero delay so the action runs inside the loop that exec() starts, where ending
  // that loop can take effect.
  QTimer::singleShot(0, action);
  return QApplication::exec();
}

// Presses and releases `key` on the focused widget.
void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  // Both events are sent because a push button acts on Space only when the key is released.
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
}

// Return, keypad Enter and Space each press the focused Update button once. Then, in a fresh
// window with Exit focused, Return or keypad Enter ends the loop with 0 and hides that window
// without running the Update action.
TEST_F(MainWindowTest, ReturnEnterAndSpacePressTheFocusedButton) {
  TfrmMain window;
  int updates = 0;
  window.OnUpdateClick = [&] { ++updates; };
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), Control<QPushButton>(window, "bn1"));
  PressKey(Qt::Key_Return);
  EXPECT_EQ(updates, 1);
  PressKey(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(updates, 2);
  PressKey(Qt::Key_Space);
  EXPECT_EQ(updates, 3);
  window.hide();

  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
                                       std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
    SCOPED_TRACE(key);
    TfrmMain other;
    other.show();
    other.activateWindow();
    auto* exitButton = Control<QPushButton>(other, "bnExit");
    exitButton->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), exitButton);
    // Key and modifiers are copied into the lambda because C++17 does not allow structured
    // bindings to be captured.
    EXPECT_EQ(RunLoopAfter([&, k = key, m = modifiers] { PressKey(k, m); }), 0);
    EXPECT_FALSE(other.isVisible());
  }
  EXPECT_EQ(updates, 3);
}

TEST_F(MainWindowTest, ExitButtonClosesTheWindowAndEndsTheLoop) {
  TfrmMain window;
  window.show();
  auto* exitButton = Control<QPushButton>(window, "bnExit");
  // Exit hides the window and makes exec() return 0 rather than the watchdog's 99.
  EXPECT_EQ(RunLoopAfter([&] { exitButton->click(); }), 0);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, CloseBoxEndsTheLoopAsExitDoes) {
  TfrmMain window;
  window.show();
  // Another top-level window still up does not keep the program running.
  QWidget other;
  other.show();
  // close() returning true means the close event was accepted, and exec() still returns 0 although
  // other stays visible.
  EXPECT_EQ(RunLoopAfter([&] { EXPECT_TRUE(window.close()); }), 0);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, FirstWindowCreatedIsTheMainForm) {
  TfrmMain first;
  TfrmMain second;
  // MainForm() stays the first TfrmMain created; a later window does not take its place.
  EXPECT_EQ(MainForm(), &first);
}

}  // namespace
}  // namespace zam

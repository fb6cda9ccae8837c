/*
 * Checks the error report: RunGuarded catches what a callable throws and passes the text of each
 * error it reports, as UTF-8, to whichever ErrorReportService is installed. The fixture installs a
 * Recorder that only collects those texts, then puts the previous service back. The cases cover
 * the full-stop rule for code page 950 and UTF-8 text, foreign exceptions, silent aborts, a
 * throwing button action on the main window, and the default modal box.
 */
#include "app/error_report.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "modal_box.h"
#include "platform/exceptions.h"
#include "qt_environment.h"

namespace zam {
namespace {

// Collects each reported text in arrival order instead of showing it, so a test can compare the
// whole sequence at once.
class Recorder final : public ErrorReportService {
 public:
  void ShowError(const std::string& utf8Text) override { shown.push_back(utf8Text); }
  std::vector<std::string> shown;
};

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    // Keeps the service that was installed so TearDown can put it back; otherwise the recorder,
    // destroyed with the fixture, would still be installed for later tests.
    previous_ = SetErrorReportService(&recorder);
  }
  void TearDown() override { SetErrorReportService(previous_); }

  Recorder recorder;

 private:
  ErrorReportService* previous_ = nullptr;
};

struct FullStopCase {
  const char* label;
  std::string ansi;      // the error's text, code page 950
  std::string expected;  // what the report shows, UTF-8
};

// A full stop is appended only when the last character sorts after '.' (0x2E). So '/' (0x2F) gets
// one, while '!' (0x21), ')' (0x29), ',' (0x2C), '-' (0x2D) and a space (0x20) do not. "Done."
// already ends in '.', and empty text stays empty. Every double-byte last character here gets one,
// even a full-width stop or one whose trail byte is a backslash.
TEST_F(ErrorReportTest, FullStopIsAddedOnlyAfterCharactersSortingAfterIt) {
  const FullStopCase cases[] = {
      {"ASCII letter", "Invalid value", "Invalid value."},
      {"digit", "Error 42", "Error 42."},
      {"slash sorts after '.'", "C:/", "C:/."},
      {"already a full stop", "Done.", "Done."},
      {"exclamation sorts before", "Stop!", "Stop!"},
      {"comma sorts before", "a,", "a,"},
      {"hyphen sorts before", "x-", "x-"},
      {"closing bracket sorts before", "(x)", "(x)"},
      {"trailing space", "text ", "text "},
      {"empty", "", ""},
      {"double-byte ending", "\xBF\xF9\xBB\x7E", "錯誤."},
      {"trail byte is a backslash", "\xB3\x5C", "許."},
      {"full-width full stop is a double-byte character", "\xB3\x5C\xA1\x43", "許。."},
      {"ASCII full stop after double-byte text", "\xBF\xF9\xBB\x7E.", "錯誤."},
  };
  for (const FullStopCase& c : cases) {
    SCOPED_TRACE(c.label);
    RunGuarded([&] { throw EConvertError(c.ansi); });
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown.front(), c.expected);
    // Cleared so the size check on the next case counts only that case's report.
    recorder.shown.clear();
  }
}

TEST_F(ErrorReportTest, AnsiRuleLooksAtWholeCharacters) {
  EXPECT_EQ(WithFullStop("ab"), "ab.");
  EXPECT_EQ(WithFullStop("\xB3\x5C"), "\xB3\x5C.");
  // A lone lead byte at the end (cut text) is still one character.
  EXPECT_EQ(WithFullStop("a\xB3"), "a\xB3.");
  EXPECT_EQ(WithFullStopUtf8("ok"), "ok.");
  EXPECT_EQ(WithFullStopUtf8("好"), "好.");
  EXPECT_EQ(WithFullStopUtf8("好!"), "好!");
}

// A std::runtime_error's message, ASCII or not, gets the same full-stop rule; anything else thrown
// (here an int) becomes the fixed "Unknown error.".
TEST_F(ErrorReportTest, OtherExceptionsShowTheirTextAsUtf8) {
  RunGuarded([] { throw std::runtime_error("disk full"); });
  RunGuarded([] { throw std::runtime_error("已滿"); });
  RunGuarded([] { throw 42; });
  EXPECT_EQ(recorder.shown, (std::vector<std::string>{"disk full.", "已滿.", "Unknown error."}));
}

// EAbort is caught and reports nothing, whether or not it carries text.
TEST_F(ErrorReportTest, SilentAbortShowsNothing) {
  RunGuarded([] { throw EAbort(); });
  RunGuarded([] { throw EAbort("with its own text"); });
  EXPECT_TRUE(recorder.shown.empty());
}

// Goes through the real button: bn1's handler runs OnUpdateClick inside the error report, so the
// thrown error is reported and swallowed and the same button works again.
TEST_F(ErrorReportTest, HandlerErrorIsReportedAndTheWindowStaysOpen) {
  TfrmMain window;
  window.show();
  int calls = 0;
  window.OnUpdateClick = [&] {
    ++calls;
    throw EDatabaseError("Table does not exist");
  };
  auto* update = window.findChild<QPushButton*>("bn1");
  ASSERT_NE(update, nullptr);
  update->click();
  update->click();  // the program keeps running: the button works again
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(recorder.shown, (std::vector<std::string>{"Table does not exist.", "Table does not exist."}));
  EXPECT_TRUE(window.isVisible());

  window.OnUpdateClick = [] { throw EAbort(); };
  update->click();
  EXPECT_EQ(recorder.shown.size(), 2u);
  EXPECT_TRUE(window.isVisible());
}

// No fixture, so the default report is in place; AnswerNextMessageBox inspects its box and presses
// OK from a timer, since the modal box would otherwise block the test.
TEST(ErrorBoxTest, DefaultReportIsAModalErrorBoxWithTheApplicationTitle) {
  test::App();
  TfrmMain window;
  window.show();
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = -1;
  test::AnswerNextMessageBox([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    icon = box.icon();
    buttons = static_cast<int>(box.buttons().size());
  });
  RunGuarded([] { throw EConvertError("'abc' is not a valid integer value"); });
  EXPECT_EQ(title, QString::fromUtf8(kApplicationTitle));
  EXPECT_EQ(text, QStringLiteral("'abc' is not a valid integer value."));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, 1);
}

}  // namespace
}  // namespace zam

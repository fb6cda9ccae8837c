/*
 * Builds the main window by hand: a fixed position and size, and a client widget inset by 10
 * pixels that holds the labels, a bevel, the Update and Exit buttons and ten maintenance buttons
 * created hidden. Every click runs through RunGuarded to a handler that forwards to OnUpdateClick,
 * OnReadClick or OnSaveClick when they are set; read and save pass the sender's object name. The
 * constructor registers the window as the main form first and ends with FormCreate, which records
 * the current directory in FHomeDir. Closing the window quits the application.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/application.h"
#include "app/error_report.h"
#include "app/glyphs.h"

namespace zam {
namespace {

// Window geometry. The outer size 558 x 239 is that of a sizeable frame
// with a 4-pixel sizing border and a 26-pixel caption, so the client area
// is 550 x 205; inside it a 10-pixel border surrounds the controls.
constexpr int kLeft = 622;
constexpr int kTop = 278;
// 558 − 8 = 550 and 239 − 8 − 26 = 205, the client size from the comment above; the window is
// resized to these values because QWidget::resize sets the size without the frame.
constexpr int kClientWidth = 558 - 2 * 4;
constexpr int kClientHeight = 239 - 2 * 4 - 26;
constexpr int kInnerBorder = 10;

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

AnsiString CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  // On failure the home directory stays empty instead of throwing, so building the window never
  // fails at this step.
  if (error) return {};
  return Utf8ToAnsi(current.string());
}

}  // namespace

const char* const TfrmMain::kCaption = "111年 勞保/勞退/健保 級距更新程式";

const char* const TfrmMain::kNotes =
    "1.上年度12月份薪資，請務必先結算完畢，再執行本程式。\r\n\r\n"
    "2.執行本程式時請先將資料庫備份，以免發生錯誤造成資料遺失。\r\n\r\n"
    "3.本程式請與人事薪資主程式置於同一目錄下執行。\r\n\r\n"
    "4.執行時請將所有使用者離線。";

QFont ShellFont(int pixels) {
  QFont font;
  // The families are tried in order, and the first one installed is used.
  font.setFamilies({QStringLiteral("細明體"), QStringLiteral("PMingLiU"), QStringLiteral("AR PL UMing TW")});
  font.setPixelSize(pixels);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent, Qt::Window) {
  // Only the first window registered becomes the main form, which owns the error boxes and serves
  // as the parent of later message boxes.
  RegisterMainForm(this);
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(ShellFont(13));
  // Background in the button-face colour; text stays in the window-text role.
  QPalette face = palette();
  // The button colour is copied into the Window role for all three colour groups, so the
  // background stays the same whether the window is active, inactive or disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    face.setColor(group, QPalette::Window, face.color(group, QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  move(kLeft, kTop);
  resize(kClientWidth, kClientHeight);

  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("clientArea"));
  // The client area is 530 × 185 (550 − 20, 205 − 20); every child coordinate below is relative to
  // it.
  client_->setGeometry(kInnerBorder, kInnerBorder, kClientWidth - 2 * kInnerBorder, kClientHeight - 2 * kInnerBorder);

  bn1 = new QPushButton(QString::fromUtf8("更新"), client_);
  bn1->setObjectName(QStringLiteral("bn1"));
  bn1->setGeometry(172, 130, 75, 30);
  bn1->setIcon(GlyphIcon(DatabaseGlyphImage()));
  bn1->setIconSize(QSize(16, 16));

  Label1 = AddLabel("Label1", "注意事項：", 16, 14, 70, 13);
  SetTextColour(Label1, Qt::blue);

  lbNotes = AddLabel("lbNotes", kNotes, 85, 13, 406, 91);
  SetTextColour(lbNotes, Qt::blue);

  Bevel1 = new QFrame(client_);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(10, 118, 505, 2);

  bnExit = new QPushButton(QString::fromUtf8("結束"), client_);
  bnExit->setObjectName(QStringLiteral("bnExit"));
  bnExit->setGeometry(260, 130, 75, 30);
  bnExit->setIcon(GlyphIcon(PowerGlyphImage()));
  bnExit->setIconSize(QSize(16, 16));

  Label2 = AddLabel("Label2", "更新日期：2022/01/03", 372, 138, 140, 13);

  // The maintenance buttons are created hidden but still get click connections below; each handler
  // tells them apart by object name.
  btnSAVE1 = AddMaintenanceButton("btnSAVE1", "勞保-另存1", 213, 193);
  btnREAD1 = AddMaintenanceButton("btnREAD1", "勞保-讀取1", 213, 167);
  btnSAVE2 = AddMaintenanceButton("btnSAVE2", "勞保-另存2", 287, 193);
  btnREAD2 = AddMaintenanceButton("btnREAD2", "勞保-讀取2", 287, 167);
  btnSAVE3 = AddMaintenanceButton("btnSAVE3", "健保-另存1", 367, 193);
  btnREAD3 = AddMaintenanceButton("btnREAD3", "健保-讀取1", 367, 167);
  btnSAVE4 = AddMaintenanceButton("btnSAVE4", "健保-另存2", 442, 193);
  btnREAD4 = AddMaintenanceButton("btnREAD4", "健保-讀取2", 442, 167);
  btnSAVE5 = AddMaintenanceButton("btnSAVE5", "勞退-另存", 517, 193);
  btnREAD5 = AddMaintenanceButton("btnREAD5", "勞退-讀取", 517, 167);

  // Tab order: Update, Exit, then the maintenance buttons save/read by pairs.
  QWidget* const order[] = {bn1,      bnExit,   btnSAVE1, btnREAD1, btnSAVE2, btnREAD2,
                            btnSAVE3, btnREAD3, btnSAVE4, btnREAD4, btnSAVE5, btnREAD5};
  // Each call links a pair of neighbours, giving the order of the array.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // RunGuarded catches whatever the handler throws and reports it, so no exception reaches Qt's
  // event loop. Passing this as the context drops the connection when the window is destroyed.
  connect(bn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { bn1Click(); }); });
  connect(bnExit, &QPushButton::clicked, this, [this] { RunGuarded([this] { bnExitClick(); }); });
  // One handler serves all five read buttons; the captured button lets it forward that button's
  // name, for example "btnREAD3".
  for (QPushButton* button : {btnREAD1, btnREAD2, btnREAD3, btnREAD4, btnREAD5})
    connect(button, &QPushButton::clicked, this,
            [this, button] { RunGuarded([this, button] { btnREAD1Click(button); }); });
  for (QPushButton* button : {btnSAVE1, btnSAVE2, btnSAVE3, btnSAVE4, btnSAVE5})
    connect(button, &QPushButton::clicked, this,
            [this, button] { RunGuarded([this, button] { btnSAVE1Click(button); }); });

  // Return and keypad Enter press the focused button, as Space does.
  for (QPushButton* button : {bn1, bnExit}) button->setAutoDefault(true);
  bn1->setFocus();
  // Runs last, after every child widget exists.
  FormCreate();
}

TfrmMain::~TfrmMain() = default;

QLabel* TfrmMain::AddLabel(const char* name, const char* text, int left, int top, int width, int height) {
  auto* label = new QLabel(QString::fromUtf8(text), client_);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text with no wrap, no margins and no indent puts the text exactly at the given geometry;
  // "\r\n" in kNotes separates the note lines.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setContentsMargins(0, 0, 0, 0);
  label->setIndent(0);
  label->setGeometry(left, top, width, height);
  return label;
}

QPushButton* TfrmMain::AddMaintenanceButton(const char* name, const char* text, int left, int top) {
  auto* button = new QPushButton(QString::fromUtf8(text), client_);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(ShellFont(11));
  button->setGeometry(left, top, 70, 22);
  button->setVisible(false);
  return button;
}

void TfrmMain::FormCreate() { FHomeDir = CurrentDirectory(); }

void TfrmMain::bn1Click() {
  if (OnUpdateClick) OnUpdateClick();
}

void TfrmMain::bnExitClick() { close(); }

void TfrmMain::btnREAD1Click(const QObject* sender) {
  // Without a handler set, a click does nothing.
  if (OnReadClick) OnReadClick(sender->objectName().toStdString());
}

void TfrmMain::btnSAVE1Click(const QObject* sender) {
  if (OnSaveClick) OnSaveClick(sender->objectName().toStdString());
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // QWidget's base handler accepts the event, so in practice every close of this window ends the
  // event loop.
  QWidget::closeEvent(event);
  // Closing the main window ends the program, whatever other windows
  // (a wait window left on screen, for one) are still up.
  if (event->isAccepted()) QCoreApplication::quit();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The client area is recomputed on each resize so it follows the window; std::max keeps its size
  // at zero or above when the window is narrower or shorter than 20 pixels.
  client_->setGeometry(kInnerBorder, kInnerBorder, std::max(0, width() - 2 * kInnerBorder),
                       std::max(0, height() - 2 * kInnerBorder));
}

}  // namespace zam

#include "app/wait_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "app/application.h"
#include "app/main_window.h"

namespace zam {
namespace {

constexpr int kClientWidth = 389;
constexpr int kClientHeight = 94;
constexpr int kBevelWidth = 3;
// The longest a show waits for the window system to expose the window.
constexpr qint64 kExposeWaitMs = 500;

// Black panel with a raised outer and a lowered inner bevel.
class BevelPanel final : public QWidget {
 public:
  explicit BevelPanel(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    QRect r = rect();
    painter.fillRect(r, Qt::black);
    auto bevel = [&](const QColor& topLeft, const QColor& bottomRight) {
      for (int i = 0; i < kBevelWidth; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter.setPen(bottomRight);
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
      }
    };
    bevel(light, shadow);  // outer, raised
    bevel(shadow, light);  // inner, lowered
  }
};

// The release of a wait window travels as a posted event to a helper that
// outlives it, so it happens in whatever event loop runs next, a message
// box's included (a deferred delete would wait for the loop that was
// running when it was asked for).
const QEvent::Type kReleaseEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class ReleaseEvent final : public QEvent {
 public:
  explicit ReleaseEvent(QWidget* target) : QEvent(kReleaseEvent), target_(target) {}
  QPointer<QWidget> target_;
};

class Releaser final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != kReleaseEvent) return QObject::event(event);
    delete static_cast<ReleaseEvent*>(event)->target_.data();
    return true;
  }
};

QPointer<TfrmWait> currentWindow;
TCursor savedCursor = crDefault;

void Release(QWidget* window) {
  static QPointer<Releaser> releaser;
  if (releaser.isNull()) releaser = new Releaser(QCoreApplication::instance());
  QCoreApplication::postEvent(releaser.data(), new ReleaseEvent(window));
}

void PlaceOverMainWindow(QWidget* window) {
  QRect area;
  if (QWidget* main = MainForm())
    area = main->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) {
    window->move(area.center().x() - window->width() / 2, area.center().y() - window->height() / 2);
  }
}

// A tool window transient for the main window: the window manager keeps it
// above the main window (a message box that raises the main window raises
// it too) and leaves it off the taskbar.
void KeepAboveMainWindow(QWidget* window) {
  QWidget* main = MainForm();
  if (main == nullptr || main->windowHandle() == nullptr) return;
  window->winId();  // creates the native window
  window->windowHandle()->setTransientParent(main->windowHandle());
}

// Notes when the window system last exposed a window.
class ExposeWatch final : public QObject {
 public:
  explicit ExposeWatch(QWindow* window) : window_(window) {
    clock_.start();
    if (window_ != nullptr) window_->installEventFilter(this);
  }
  ~ExposeWatch() override {
    if (window_ != nullptr) window_->removeEventFilter(this);
  }
  qint64 Elapsed() const { return clock_.elapsed(); }
  qint64 LastExpose() const { return lastExpose_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose) lastExpose_ = clock_.elapsed();
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWindow> window_;
  QElapsedTimer clock_;
  qint64 lastExpose_ = -1;
};

// Paints the window at once. Under a window system with a window manager a
// window can be painted only once the manager has mapped it (framing it
// first may expose it more than once), which takes a few round trips:
// events are processed until the exposures have settled (kSettleMs
// without a new one), for at most kExposeWaitMs, never user input, so no
// click reaches the program while its handler runs. Each exposure paints
// the window; a repaint at the end covers a window system that needs none.
void PaintAtOnce(QWidget* window) {
  constexpr qint64 kSettleMs = 60;
  QWindow* handle = window->windowHandle();
  constexpr auto kFlags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
  if (handle != nullptr && !handle->isExposed()) {
    ExposeWatch watch(handle);
    while (watch.Elapsed() < kExposeWaitMs &&
           (!handle->isExposed() || watch.LastExpose() < 0 || watch.Elapsed() - watch.LastExpose() < kSettleMs)) {
      QCoreApplication::processEvents(kFlags);
      QThread::msleep(2);
    }
  }
  window->repaint();
}

}  // namespace

TfrmWait::TfrmWait() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmWait"));
  setWindowTitle(QString::fromUtf8("準備資料"));
  // A wait window never keeps the program alive once the main window closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(ShellFont(13));
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  setFixedSize(kClientWidth, kClientHeight);

  Panel1 = new BevelPanel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, kClientWidth, kClientHeight);

  lbMsg = new QLabel(QString::fromUtf8("資料計算中，請稍候..."), Panel1);
  lbMsg->setObjectName(QStringLiteral("lbMsg"));
  lbMsg->setTextFormat(Qt::PlainText);
  lbMsg->setAlignment(Qt::AlignCenter);
  lbMsg->setFont(ShellFont(16));
  QPalette yellow = lbMsg->palette();
  yellow.setColor(QPalette::WindowText, Qt::yellow);
  lbMsg->setPalette(yellow);
  lbMsg->setAutoFillBackground(false);
  lbMsg->setGeometry(45, 33, 300, 24);
}

TfrmWait::~TfrmWait() { SetScreenCursor(savedCursor); }

void TfrmWait::SetMessage(const QString& message) { lbMsg->setText(message); }

void TfrmWait::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  savedCursor = ScreenCursor();
  SetScreenCursor(crHourGlass);
}

std::string AsciiUpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

void ShowWait(const std::string& message) {
  if (AsciiUpperCase(message) == "CLOSE") {
    // Without a live current window there is nothing to release.
    if (!currentWindow.isNull()) Release(currentWindow.data());
    return;
  }
  auto* window = new TfrmWait;
  currentWindow = window;
  // Owned by the application: a window never released goes when the
  // program's event loop ends.
  QPointer<TfrmWait> guard(window);
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [guard] { delete guard.data(); });
  window->SetMessage(QString::fromStdString(message));
  PlaceOverMainWindow(window);
  KeepAboveMainWindow(window);
  window->show();
  PaintAtOnce(window);
}

TfrmWait* CurrentWaitWindow() { return currentWindow.data(); }

TCursor SavedWaitCursor() { return savedCursor; }

}  // namespace zam

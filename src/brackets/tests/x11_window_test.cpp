// The wait window on a real X server with a real window manager: Xvfb and
// openbox are started by the test in a scratch setup and stopped at the
// end; the program runs in a process of its own (bracket-update-driver)
// on the xcb platform, and the test grabs the screen (xwd) and reads the
// window manager's stacking (xprop) while the program's Update handler is
// blocked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bracket_test_support.h"
#include "brackets/bracket_tables.h"
#include "demo/demo_dir.h"
#include "driver_process.h"

namespace zam {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using test::Spawn;

constexpr int kWaitWidth = 389;
constexpr int kWaitHeight = 94;

bool Installed(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Output of a shell command, empty on failure.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Reads the display number Xvfb writes to `fd` once it accepts clients;
// empty when Xvfb ends or says nothing for `patience`.
std::string ReadDisplayNumber(int fd, std::chrono::seconds patience) {
  std::string number;
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return "";
    if (c == '\n') return number;
    number += c;
  }
  return "";
}

// Xvfb with openbox on a free display, in a scratch home; stopped on
// destruction. A start that does not come up in time is retried on a
// fresh server (a loaded machine can starve one start); what each failed
// start left in its logs is kept for the test's message.
class XSession {
 public:
  explicit XSession(const fs::path& home) : home_(home) {
    for (int attempt = 1; attempt <= 3 && !ready_; ++attempt) {
      ready_ = Start();
      if (!ready_) {
        failures_ += "start " + std::to_string(attempt) + ": " + Diagnosis() + "\n";
        StopAll();
      }
    }
  }
  ~XSession() { StopAll(); }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool Ready() const { return ready_; }
  // Why the session did not come up (empty when it did at once).
  const std::string& Failures() const { return failures_; }
  const std::string& Display() const { return display_; }
  std::string Xprop(const std::string& args) const { return Run("DISPLAY=" + display_ + " xprop " + args + " 2>&1"); }
  std::string Xwininfo(const std::string& args) const {
    return Run("DISPLAY=" + display_ + " xwininfo " + args + " 2>/dev/null");
  }

 private:
  bool Start() {
    display_.clear();
    lastCheck_.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // Only the write end goes to Xvfb: the child's copy is made inheritable
    // by the descriptor number it is told about.
    const int childFd = ::fcntl(fds[1], F_DUPFD, 3);
    ::close(fds[1]);
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(childFd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  {}, home_, home_ / "xvfb.log");
    ::close(childFd);
    const std::string number = ReadDisplayNumber(fds[0], std::chrono::seconds(20));
    ::close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    wm_ = Spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display_, "HOME=" + home_.string()}, home_,
                home_ / "openbox.log");
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      lastCheck_ = Xprop("-root _NET_SUPPORTING_WM_CHECK");
      if (lastCheck_.find("window id") != std::string::npos) return true;
      if (Exited(wm_)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static bool Exited(pid_t& pid) {
    if (pid <= 0) return true;
    if (::waitpid(pid, nullptr, WNOHANG) != pid) return false;
    pid = -1;
    return true;
  }

  std::string Diagnosis() {
    std::string text = "display '" + display_ + "'";
    text += Exited(xvfb_) ? ", Xvfb ended" : ", Xvfb running";
    text += Exited(wm_) ? ", openbox not running" : ", openbox running";
    text += "; last xprop: " + lastCheck_ + "; xvfb.log: " + FileText(home_ / "xvfb.log") +
            "; openbox.log: " + FileText(home_ / "openbox.log");
    return text;
  }

  void StopAll() {
    Stop(wm_);
    Stop(xvfb_);
  }

  fs::path home_;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  std::string display_;
  std::string lastCheck_;
  std::string failures_;
  bool ready_ = false;
};

// A screen grab: 8-bit red, green and blue per pixel.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Grabs a window as it is on screen with xwd (its area in the frame buffer:
// what is drawn there, the window's own pixels unless another window covers
// them; the part off the screen is left out). A grab of the whole root window
// is no use here: where windows of more than one visual are mapped (openbox's
// and Qt's), xwd composes the root image itself, 24 bits per pixel, and
// leaves the wait window black.
std::optional<Screen> Grab(const XSession& x, const std::string& windowId, const fs::path& file) {
  const std::string failure =
      Run("DISPLAY=" + x.Display() + " xwd -id " + windowId + " -silent -out '" + file.string() + "' 2>&1");
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 100) {
    ADD_FAILURE() << "xwd: " << failure;
    return std::nullopt;
  }
  const auto field = [&](int n) { return BigEndian32(bytes, static_cast<std::size_t>(n) * 4); };
  const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
  const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
  const std::size_t data = headerSize + colours * 12u;
  const std::size_t pixelBytes = bitsPerPixel / 8u;
  if ((bitsPerPixel != 24 && bitsPerPixel != 32) || bytesPerLine < width * pixelBytes ||
      bytes.size() < data + static_cast<std::size_t>(bytesPerLine) * height) {
    ADD_FAILURE() << "xwd image of " << bitsPerPixel << " bits per pixel, " << bytes.size() << " bytes";
    return std::nullopt;
  }
  Screen screen;
  screen.width = static_cast<int>(width);
  screen.height = static_cast<int>(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t xx = 0; xx < width; ++xx) {
      const std::size_t at = data + y * bytesPerLine + xx * pixelBytes;
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < pixelBytes; ++i) {
        const auto b = static_cast<unsigned char>(bytes[at + (byteOrder == 0 ? pixelBytes - 1 - i : i)]);
        v = (v << 8) | b;
      }
      screen.pixels.push_back(v & 0xFFFFFFu);
    }
  }
  return screen;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The on-screen place of the wait window (the one window of its size).
std::optional<Rect> WaitWindowPlace(const XSession& x) {
  std::istringstream tree(x.Xwininfo("-root -tree"));
  const std::string size = std::to_string(kWaitWidth) + "x" + std::to_string(kWaitHeight) + "+";
  for (std::string line; std::getline(tree, line);) {
    const std::size_t at = line.find(size);
    if (at == std::string::npos) continue;
    // "... 389x94+0+0  +317+337": the last pair is the absolute position.
    const std::size_t abs = line.find("  +", at);
    if (abs == std::string::npos) continue;
    Rect r{0, 0, kWaitWidth, kWaitHeight};
    if (std::sscanf(line.c_str() + abs, "  %d%d", &r.x, &r.y) == 2) return r;
  }
  return std::nullopt;
}

// The id of the program's window of the wait window's size (the client
// window, not the window manager's frame around it).
std::string WaitWindowId(const XSession& x) {
  std::istringstream tree(x.Xwininfo("-root -tree"));
  const std::string size = std::to_string(kWaitWidth) + "x" + std::to_string(kWaitHeight) + "+";
  for (std::string line; std::getline(tree, line);) {
    if (line.find(size) == std::string::npos || line.find("\"bracket-update-driver\"") == std::string::npos) continue;
    const std::size_t at = line.find("0x");
    if (at != std::string::npos) return line.substr(at, line.find(' ', at) - at);
  }
  return "";
}

// The wait window's look: a black panel with yellow text.
struct Look {
  int black = 0;
  int yellow = 0;
};
Look LookOf(const Screen& s, const Rect& r) {
  Look look;
  for (int y = r.y + 10; y < r.y + r.h - 10 && y < s.height; ++y) {
    for (int x = r.x + 10; x < r.x + r.w - 10 && x < s.width; ++x) {
      const std::uint32_t p = s.At(x, y);
      const unsigned red = p >> 16, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      if (red < 30 && green < 30 && blue < 30) ++look.black;
      if (red > 180 && green > 180 && blue < 100) ++look.yellow;
    }
  }
  return look;
}

// Window ids in a property value such as "window id # 0x400007, 0x600003".
std::vector<std::string> WindowIds(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t at = 0;
  while ((at = text.find("0x", at)) != std::string::npos) {
    std::size_t end = at + 2;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    ids.push_back(std::to_string(std::stoul(text.substr(at, end - at), nullptr, 16)));
    at = end;
  }
  return ids;
}

// The first atom of a window type property ("... = A, B").
std::string FirstType(const std::string& property) {
  const std::size_t at = property.find("= ");
  if (at == std::string::npos) return "";
  const std::string types = property.substr(at + 2);
  return types.substr(0, types.find_first_of(",\n"));
}

class X11WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xwd", "xprop", "xwininfo"}) {
      if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    }
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "pay");
    demo::MakeDemoDirectory(dir_ / "pay");
    x_.emplace(dir_ / "home");
    ASSERT_TRUE(x_->Ready()) << "Xvfb or openbox did not start:\n" << x_->Failures();
    if (!x_->Failures().empty()) std::cerr << "X session came up after a retry:\n" << x_->Failures();
  }
  void TearDown() override {
    Stop(driver_);
    x_.reset();
  }

  void StartProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ZAM_UPDATE_DRIVER};
    argv.insert(argv.end(), args.begin(), args.end());
    driver_ = Spawn(argv, {"DISPLAY=" + x_->Display(), "QT_QPA_PLATFORM=xcb", "HOME=" + (dir_ / "home").string()},
                    dir_ / "pay", dir_ / "driver.log");
    ASSERT_GT(driver_, 0);
  }

  // Waits for the wait window to be on screen (mapped, placed).
  std::optional<Rect> AwaitWaitWindow() {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      if (auto place = WaitWindowPlace(*x_)) return place;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  std::string DriverLog() const { return FileText(dir_ / "driver.log"); }

  test::WorkDir dir_;
  std::optional<XSession> x_;
  pid_t driver_ = -1;
};

// Another connection reads the database, so the update's commit waits for
// the lock with the wait window up: the window is painted the whole time
// (unpainted, it is all black).
TEST_F(X11WindowTest, WaitWindowIsPaintedWhileTheHandlerIsBlocked) {
  const QString name = QStringLiteral("zam.test.locker");
  {
    QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", name);
    locker.setDatabaseName(QString::fromStdString((dir_ / "pay" / "QUILLBANK.mdb").string()));
    ASSERT_TRUE(locker.open());
    QSqlQuery lock(locker);
    // A read transaction keeps its shared lock to the end: the writer's
    // commit waits (a reserved lock instead fails a writer at once).
    ASSERT_TRUE(lock.exec("BEGIN"));
    ASSERT_TRUE(lock.exec("SELECT count(*) FROM sqlite_master") && lock.next());

    StartProgram({});
    const std::optional<Rect> place = AwaitWaitWindow();
    ASSERT_TRUE(place.has_value()) << DriverLog();
    const std::string id = WaitWindowId(*x_);
    ASSERT_FALSE(id.empty()) << x_->Xwininfo("-root -tree");
    // The handler waits 5 s for the lock: a grab that ends later than 4.5 s
    // after the window showed may be of the window after the wait, so it
    // ends the grabs (a loaded machine gets fewer of them, never none).
    const auto shownAt = Clock::now();
    const auto withinWait = [&] { return Clock::now() - shownAt < std::chrono::milliseconds(4500); };
    int grabs = 0;
    for (int grab = 0; grab < 3; ++grab) {
      std::this_thread::sleep_for(std::chrono::milliseconds(grab == 0 ? 300 : 700));
      if (!withinWait()) break;
      const std::optional<Screen> screen = Grab(*x_, id, dir_ / "home" / "wait.xwd");
      ASSERT_TRUE(screen.has_value());
      if (!withinWait()) break;
      ++grabs;
      const Rect whole{0, 0, screen->width, screen->height};
      const Look look = LookOf(*screen, whole);
      const int area = (whole.w - 20) * (whole.h - 20);
      SCOPED_TRACE("grab " + std::to_string(grab));
      EXPECT_GT(look.black, area / 2);
      EXPECT_GT(look.yellow, 40);
    }
    EXPECT_GT(grabs, 0) << "no grab within the wait";
    // The lock is held until the program gave up waiting for it.
    int status = 0;
    EXPECT_EQ(::waitpid(driver_, &status, 0), driver_);
    driver_ = -1;
    lock.finish();
    EXPECT_TRUE(lock.exec("ROLLBACK"));
    locker.close();
  }
  QSqlDatabase::removeDatabase(name);
  EXPECT_NE(DriverLog().find("交易取消，請稍後重試..."), std::string::npos) << DriverLog();
}

// A load failure box comes up over the wait window: the window manager keeps
// the wait window above the main window, and no taskbar lists it.
TEST_F(X11WindowTest, WaitWindowStaysAboveTheMainWindowUnderAMessageBox) {
  fs::remove(dir_ / "pay" / std::string(kBracketTables[2].dataFile));
  StartProgram({"--keep-boxes"});
  const std::optional<Rect> place = AwaitWaitWindow();
  ASSERT_TRUE(place.has_value()) << DriverLog();
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (DriverLog().find("載入失敗") == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(DriverLog().find("載入失敗"), std::string::npos) << DriverLog();

  // Client windows bottom to top; the wait window is the one of its size,
  // the others are told by their preferred (first) window type. Read again
  // until the box is mapped (a loaded machine can take a while), then once
  // more after the window manager has had time to raise it.
  std::vector<std::string> stacking;
  std::string wait, main, box;
  const auto readStacking = [&] {
    stacking = WindowIds(x_->Xprop("-root _NET_CLIENT_LIST_STACKING"));
    wait.clear(), main.clear(), box.clear();
    for (const std::string& id : stacking) {
      const std::string info = x_->Xwininfo("-id " + id);
      const std::string props = FirstType(x_->Xprop("-id " + id + " _NET_WM_WINDOW_TYPE"));
      if (info.find("Width: " + std::to_string(kWaitWidth)) != std::string::npos &&
          info.find("Height: " + std::to_string(kWaitHeight)) != std::string::npos)
        wait = id;
      else if (props.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos)
        box = id;
      else if (props.find("_NET_WM_WINDOW_TYPE_NORMAL") != std::string::npos)
        main = id;
    }
  };
  for (readStacking(); box.empty() && Clock::now() < deadline; readStacking())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the box is raised
  readStacking();
  ASSERT_FALSE(wait.empty() || main.empty() || box.empty()) << x_->Xprop("-root _NET_CLIENT_LIST_STACKING");
  const auto position = [&](const std::string& id) { return std::find(stacking.begin(), stacking.end(), id); };
  EXPECT_LT(position(main), position(wait)) << "the main window covers the wait window";

  // A window of its own type (not NORMAL) transient for the main window:
  // not a taskbar entry.
  const std::string waitType = FirstType(x_->Xprop("-id " + wait + " _NET_WM_WINDOW_TYPE"));
  EXPECT_NE(waitType, "_NET_WM_WINDOW_TYPE_NORMAL");
  EXPECT_FALSE(waitType.empty());
  const std::string waitProps = x_->Xprop("-id " + wait + " WM_TRANSIENT_FOR");
  const std::vector<std::string> owner = WindowIds(waitProps.substr(waitProps.find("WM_TRANSIENT_FOR")));
  ASSERT_FALSE(owner.empty()) << waitProps;
  EXPECT_EQ(owner.front(), main);
}

}  // namespace
}  // namespace zam

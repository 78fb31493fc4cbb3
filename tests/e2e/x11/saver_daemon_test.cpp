// The saver as a saver daemon runs it: in a window the daemon made, at its
// size and following its resizes, with no window of its own, ended by SIGTERM
// or by the window's going.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "daemon_window.h"
#include "e2e_support.h"
#include "support/xvfb.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 800;
constexpr int kHeight = 600;


std::string Hex(unsigned long id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// The top-level windows on the display.
int TopLevelWindows(const Xvfb& x) {
  std::istringstream in(x.Output("xwininfo -root -children"));
  std::string line;
  while (std::getline(in, line)) {
    int n = 0;
    char word[16] = {};
    if (std::sscanf(line.c_str(), " %d %15s", &n, word) == 2 && std::string(word).rfind("child", 0) == 0)
      return n;
  }
  return 0;
}

// The share of the rectangle's pixels the saver has drawn (anything but the
// black of the daemon's window and the root).
double Drawn(const Image& screen, int left, int top, int right, int bottom) {
  long drawn = 0, all = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x, ++all) drawn += screen.At(x, y) != 0 ? 1 : 0;
  return all == 0 ? 0.0 : static_cast<double>(drawn) / static_cast<double>(all);
}

// Polls screenshots until the rectangle is mostly drawn, up to `timeout`.
bool WaitUntilDrawn(const Xvfb& x, int left, int top, int right, int bottom, Millis timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    if (Drawn(ScreenShot(x, kWidth, kHeight), left, top, right, bottom) > 0.5) return true;
    std::this_thread::sleep_for(Millis(100));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// drune with `args` after a fresh Windows directory and a trace, once its
// saver window is up (empty when it never came).
std::unique_ptr<Child> StartSaver(const fs::path& dir, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  std::vector<std::string> all{DRUNE_BIN, "--windir=" + (dir / "windows").string(),
                               "--trace=" + (dir / "trace.txt").string()};
  all.insert(all.end(), args.begin(), args.end());
  auto drune = std::make_unique<Child>(all, env, dir / "drune.log");
  if (!WaitForTrace(dir / "trace.txt", "timer-set", *drune, Millis(10000))) return nullptr;
  return drune;
}

// What the tests of the saver in a daemon's window start from: a private X
// server, a fresh directory, and the daemon's window on that server.
class SaverDaemon : public ::testing::Test {
 protected:
  // Skips the test without an X server; a window that never comes is fatal.
  // The caller returns unless Started().
  void StartDaemon(const std::string& size) {
    x_.emplace(kWidth, kHeight, kEndToEndFirstDisplay, kEndToEndLastDisplay);
    if (!x_->Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x_->Failure();
    daemon_.emplace(*x_, dir_.Path(), size);
    ASSERT_NE(daemon_->id, 0u) << "the daemon's window did not come up";
  }
  bool Started() const { return !IsSkipped() && !HasFatalFailure(); }

  std::optional<Xvfb> x_;
  TempDir dir_;
  std::optional<DaemonWindow> daemon_;
  const fs::path trace_ = dir_.Path() / "trace.txt", log_ = dir_.Path() / "drune.log";
};

TEST_F(SaverDaemon, DrawsInTheGivenWindowAtItsSizeFollowsItsResizesAndEndsAtSigterm) {
  StartDaemon("400x300");
  if (!Started()) return;
  std::unique_ptr<Child> drune = StartSaver(dir_.Path(), {"-window-id", Hex(daemon_->id)},
                                            {"DISPLAY=" + x_->Display()});
  ASSERT_TRUE(drune) << ReadFile(log_);
  EXPECT_NE(ReadFile(trace_).find("rect=0,0,400,300"), std::string::npos)
      << "the saver window has the given window's size";

  EXPECT_TRUE(WaitUntilDrawn(*x_, 0, 0, 400, 300, Millis(10000)));
  const Image before = ScreenShot(*x_, kWidth, kHeight);
  EXPECT_EQ(Drawn(before, 400, 0, kWidth, kHeight), 0.0) << "nothing outside the given window";
  EXPECT_EQ(TopLevelWindows(*x_), 1) << "no window of its own";

  ASSERT_EQ(x_->Run("xdotool windowsize " + std::to_string(daemon_->id) + " 640 480"), 0);
  EXPECT_TRUE(WaitUntilDrawn(*x_, 400, 300, 640, 480, Millis(10000)))
      << "the tiles reach the grown window's corner";
  EXPECT_EQ(Drawn(ScreenShot(*x_, kWidth, kHeight), 640, 0, kWidth, kHeight), 0.0);

  // SIGTERM ends the run cleanly, then kills the program as its default would.
  drune->Signal(SIGTERM);
  EXPECT_EQ(drune->Wait(Millis(5000)), std::optional<int>(-1)) << ReadFile(log_);
  EXPECT_EQ(ReadFile(log_), "");
}

// XScreenSaver's own command line: -root with the window in
// XSCREENSAVER_WINDOW, options that mean nothing here noted and ignored.
// The run ends when the daemon destroys the window.
TEST_F(SaverDaemon, TakesTheDaemonsWindowFromItsVariableAndEndsWithIt) {
  StartDaemon("320x200");
  if (!Started()) return;
  std::unique_ptr<Child> drune =
      StartSaver(dir_.Path(), {"-root", "-mono", "-fps"},
                 {"DISPLAY=" + x_->Display(), "XSCREENSAVER_WINDOW=" + std::to_string(daemon_->id)});
  ASSERT_TRUE(drune) << ReadFile(log_);
  EXPECT_NE(ReadFile(trace_).find("command=\"/s\""), std::string::npos);
  EXPECT_NE(ReadFile(trace_).find("rect=0,0,320,200"), std::string::npos);
  EXPECT_TRUE(WaitUntilDrawn(*x_, 0, 0, 320, 200, Millis(10000)));

  ASSERT_EQ(x_->Run(std::string(DRUNE_X_CLIENT) + " destroy " + std::to_string(daemon_->id)), 0);
  EXPECT_EQ(drune->Wait(Millis(5000)), std::optional<int>(0));
  EXPECT_EQ(ReadFile(log_), "drune: ignoring '-mono' (the window given decides)\n");
}

// XScreenSaver itself runs the saver: it starts the program with the command
// line of ~/.xscreensaver on its own window, and ends it when it deactivates.
// Its daemon runs no programs as root, so as root the test runs it as nobody.
TEST_F(SaverDaemon, XScreenSaverRunsItAndEndsIt) {
  if (std::system("command -v xscreensaver >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "XScreenSaver is not installed (scripts/setup.sh installs it)";
  std::string as;  // the command prefix that runs the daemon's side as its user
  uid_t uid = geteuid();
  if (uid == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || std::system("command -v runuser >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "as root, XScreenSaver needs another user to run its programs: no nobody/runuser";
    uid = nobody->pw_uid;
    as = "runuser -u nobody -- ";
  }
  Xvfb x(kWidth, kHeight, kEndToEndFirstDisplay, kEndToEndLastDisplay);
  if (!x.Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x.Failure();
  TempDir dir;
  const fs::path home = dir.Path() / "home";
  fs::create_directories(home);
  WriteFile(home / ".xscreensaver",
            "timeout: 1:00:00\nlock: False\nmode: one\nselected: 0\nsplash: False\nfade: False\n"
            "unfade: False\nprograms: \"Drune!\" " + std::string(DRUNE_BIN) + " -root \\n\n");
  if (as.empty() == false) {
    ASSERT_EQ(chown(dir.Path().c_str(), uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown(home.c_str(), uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown((home / ".xscreensaver").c_str(), uid, static_cast<gid_t>(-1)), 0);
  }
  const std::string env = "HOME=" + home.string() + " ";
  const fs::path log = dir.Path() / "xscreensaver.log";
  Child daemon({"sh", "-c", as + "env " + env + "DISPLAY=" + x.Display() + " xscreensaver -no-splash -verbose"},
               {}, log);
  const std::string command = as + "env " + env + "xscreensaver-command ";
  bool activated = false;
  for (int i = 0; i < 50 && !activated; ++i) {
    activated = x.Run(command + "-activate >/dev/null 2>&1") == 0;
    if (!activated) std::this_thread::sleep_for(Millis(100));
  }
  ASSERT_TRUE(activated) << ReadFile(log);
  EXPECT_TRUE(WaitUntilDrawn(x, 0, 0, kWidth, kHeight, Millis(15000))) << ReadFile(log);
  const std::string ours = "pgrep -u " + std::to_string(uid) + " -f -- '" + DRUNE_BIN + "' >/dev/null";
  EXPECT_EQ(std::system(ours.c_str()), 0) << "the saver runs";

  ASSERT_EQ(x.Run(command + "-deactivate >/dev/null 2>&1"), 0);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = std::system(ours.c_str()) != 0;
    if (!ended) std::this_thread::sleep_for(Millis(50));
  }
  EXPECT_TRUE(ended) << ReadFile(log);
  EXPECT_EQ(ReadFile(log).find("exited abnormally"), std::string::npos) << ReadFile(log);
  x.Run(command + "-exit >/dev/null 2>&1");
  daemon.Wait(Millis(5000));
}

}  // namespace
}  // namespace drune::testing

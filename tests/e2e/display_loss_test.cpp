// The display going away under a running saver: the X server killed under
// the SDL saver and under the saver in a daemon's window, the compositor
// killed under the Wayland lock. The run ends with status 4 and one line
// naming the display, and still writes its trace and its screenshot.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x11/daemon_window.h"
#include "e2e_support.h"
#include "support/sway.h"
#include "support/xvfb.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr Millis kStart(10000);
constexpr Millis kEnd(10000);

// The Xvfb serving `display` (":N"), by its command line (started with
// -displayfd, it leaves no lock file).
pid_t ServerPid(const std::string& display) {
  const std::string wanted = std::string("Xvfb") + '\0' + display + '\0';
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadFile(entry.path() / "cmdline").rfind(wanted, 0) == 0)
      return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

// sway's pid, from its IPC socket's name (sway-ipc.UID.PID.sock).
pid_t SwayPid(const Sway& sway) {
  for (const std::string& entry : sway.Environment()) {
    if (entry.rfind("SWAYSOCK=", 0) != 0) continue;
    const std::string name = fs::path(entry.substr(9)).filename().string();
    const std::size_t end = name.rfind(".sock"), start = name.rfind('.', end - 1);
    if (end == std::string::npos || start == std::string::npos) return 0;
    return static_cast<pid_t>(std::stol(name.substr(start + 1, end - start - 1)));
  }
  return 0;
}


class DisplayLoss : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) PrintOutputAndTraceTail(log_, trace_);
  }

  std::vector<std::string> Args(const std::vector<std::string>& extra) const {
    std::vector<std::string> args{DRUNE_BIN, "--windir=" + (dir_.Path() / "windows").string(),
                                  "--trace=" + trace_.string(), "--shot=" + shot_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Once the display went: status 4, the one line that names it, a whole
  // trace, and the shot.
  void ExpectEndOfTheLoss(Child& drune, const std::string& message, int width, int height) {
    const std::optional<int> status = drune.Wait(kEnd);
    ASSERT_TRUE(status) << "drune did not end once its display went";
    EXPECT_EQ(*status, 4);
    const std::string out = ReadFile(log_);
    std::size_t lines = 0;
    for (std::size_t at = out.find("lost the connection"); at != std::string::npos;
         at = out.find("lost the connection", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_NE(out.find(message + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("X connection"), std::string::npos) << "Xlib's own message: " << out;
    const std::string trace = ReadFile(trace_);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n') << "the trace's last line is whole";
    EXPECT_NE(trace.find(" start command="), std::string::npos);
    EXPECT_FALSE(ReadPng(shot_, width, height).Empty()) << "the shot was written";
  }

  TempDir dir_;
  const fs::path trace_ = dir_.Path() / "trace.txt", log_ = dir_.Path() / "drune.log",
                 shot_ = dir_.Path() / "shot.png";
};

// SIGTERM lets the server send its last events (it makes up a key press on
// the way out, which must not pass for the user's); SIGKILL sends nothing.
TEST_F(DisplayLoss, TheXServerGoingUnderTheSaverEndsItWithStatusFourAndItsOutputs) {
  enum class Run { Saver, DaemonWindow, Configuration };
  struct Case {
    const char* name;
    Run run;
    int signal;
  };
  for (const Case& c : {Case{"the SDL saver, SIGTERM", Run::Saver, SIGTERM},
                        Case{"the SDL saver, SIGKILL", Run::Saver, SIGKILL},
                        Case{"a daemon's window, SIGTERM", Run::DaemonWindow, SIGTERM},
                        Case{"a daemon's window, SIGKILL", Run::DaemonWindow, SIGKILL},
                        Case{"the configuration, SIGTERM", Run::Configuration, SIGTERM},
                        Case{"the configuration, SIGKILL", Run::Configuration, SIGKILL}}) {
    SCOPED_TRACE(c.name);
    fs::remove(trace_);
    fs::remove(shot_);
    fs::remove(log_);
    Xvfb x(kWidth, kHeight, kEndToEndFirstDisplay, kEndToEndLastDisplay);
    if (!x.Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x.Failure();
    std::optional<DaemonWindow> daemon;
    std::vector<std::string> args;
    if (c.run == Run::DaemonWindow) {
      daemon.emplace(x, dir_.Path(), "400x300");
      ASSERT_NE(daemon->id, 0u) << "the daemon's window did not come up";
      char id[24];
      std::snprintf(id, sizeof id, "0x%lx", daemon->id);
      args = Args({"-window-id", id});
    } else {
      args = Args({"--backend=sdl", c.run == Run::Configuration ? "/c" : "/s"});
    }
    Child drune(args, SdlEnvironment(x), log_);
    ASSERT_TRUE(WaitForTrace(trace_, c.run == Run::Configuration ? "dialog-open" : "timer-set",
                             drune, kStart));
    std::this_thread::sleep_for(Millis(300));  // a few frames
    const pid_t server = ServerPid(x.Display());
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, c.signal), 0);
    const bool daemonWindow = c.run == Run::DaemonWindow;
    ExpectEndOfTheLoss(drune, "drune: lost the connection to the X display '" + x.Display() + "'",
                       daemonWindow ? 400 : kWidth, daemonWindow ? 300 : kHeight);
    if (HasFailure()) return;
  }
}

TEST_F(DisplayLoss, TheCompositorGoingUnderTheRunEndsItWithStatusFourAndItsOutputs) {
  // The saver as the lock, the configuration's windows, and the saver full
  // screen where the compositor cannot lock: all our own code, leak checked.
  struct Case {
    const char* name;
    SwayVersion version;
    const char* command;
    const char* ready;  // the trace line that says the run is up
  };
  for (const Case& c : {Case{"the lock", SwayVersion::Lock, "/s", " locked "},
                        Case{"the configuration", SwayVersion::Lock, "/c", "dialog-open"},
                        Case{"the full-screen saver", SwayVersion::Debian, "/s", "timer-set"}}) {
    SCOPED_TRACE(c.name);
    fs::remove(trace_);
    fs::remove(shot_);
    fs::remove(log_);
    Sway sway(c.version, {{1280, 720}});
    if (!sway.Running()) GTEST_SKIP() << "no headless sway: " << sway.Failure();
    Child drune(Args({c.command}), sway.Environment(), log_);
    ASSERT_TRUE(WaitForTrace(trace_, c.ready, drune, kStart)) << ReadFile(log_);
    std::this_thread::sleep_for(Millis(300));  // a few frames
    const pid_t compositor = SwayPid(sway);
    ASSERT_GT(compositor, 0);
    ASSERT_EQ(kill(compositor, SIGKILL), 0);
    ExpectEndOfTheLoss(drune,
                       "drune: lost the connection to the Wayland compositor '" + sway.Socket() + "'",
                       1280, 720);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace drune::testing

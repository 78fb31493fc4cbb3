// drune --idle under a private headless sway 1.8.1, which tells idle time
// through ext-idle-notify-v1: the saver starts once the seat has had no input
// for the delay WIN.INI gives, a key ends it, and it starts again only after a
// further whole delay (after a run that ended by itself too);
// ScreenSaveActive=0 keeps it off and a new delay takes effect at once; a
// window holding an idle inhibitor keeps it off until it goes; a
// compositor that goes away ends the watch. Debian's sway 1.7 has no idle
// notification (nor is it GNOME), and the watch says so. On headless mutter
// the watch follows GNOME's IdleMonitor, on kwin its idle notification.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <thread>

#include "support/dbus.h"
#include "support/gnome.h"
#include "support/kwin.h"
#include "support/process.h"
#include "support/sway.h"
#include "support/wayland_probe.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous: the delays are seconds, and a sanitizer build starts slowly.
constexpr Millis kAppear(60000);
constexpr Millis kGone(20000);

// A watch's environment under this compositor, with none of the machine's buses.
std::vector<std::string> WatchEnvironment(const Sway& sway) {
  std::vector<std::string> env = sway.Environment();
  for (std::string& e : NoBuses()) env.push_back(e);
  return env;
}

// The line of a watch that finds no logind, before any other.
constexpr char kNoLogind[] =
    "drune: --idle: logind: no system bus (No such file or directory); the session's Lock and "
    "sleep start no lock\n";

std::string WinIni(int active, int timeoutSeconds) {
  return "[windows]\nScreenSaveActive=" + std::to_string(active) +
         "\nScreenSaveTimeOut=" + std::to_string(timeoutSeconds) + "\n";
}

// Waits until the watch runs a saver other than `other` (0: any); its pid,
// or nullopt when the time runs out or the watch ends.
std::optional<pid_t> WaitForSaver(Child& watch, Millis timeout, pid_t other = 0) {
  pid_t saver = 0;
  WaitUntil([&] { return !watch.Running() || ((saver = ChildOf(watch.Pid())) != 0 && saver != other); },
            timeout, Millis(20));
  if (saver == 0 || saver == other) return std::nullopt;
  return saver;
}

// Waits until `saver` is no longer the watch's run; false when the time runs
// out or the watch ends.
bool WaitForEnd(Child& watch, pid_t saver, Millis timeout) {
  bool ended = false;
  WaitUntil([&] { return !watch.Running() || (ended = ChildOf(watch.Pid()) != saver); }, timeout,
            Millis(20));
  return ended;
}

// Sends a key until the saver goes (a key that comes before the saver takes
// input is lost), as a user would; when the last key went out, or nullopt.
std::optional<Clock::time_point> KeyAway(Child& watch, pid_t saver,
                                         const std::function<void()>& key) {
  const auto end = Clock::now() + kGone;
  while (Clock::now() < end) {
    const Clock::time_point sent = Clock::now();
    key();
    if (WaitForEnd(watch, saver, Millis(1000))) return sent;
  }
  return std::nullopt;
}

class WaylandIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    sway_ = std::make_unique<Sway>(SwayVersion::Lock);
    if (!sway_->Running()) GTEST_SKIP() << "no headless sway 1.8.1: " << sway_->Failure();
    windir_ = dir_.Path() / "windows";
    trace_ = dir_.Path() / "trace.txt";
    log_ = dir_.Path() / "drune.log";
    fs::create_directories(windir_);
  }

  void TearDown() override {
    if (HasFailure()) {
      std::printf("--- drune output ---\n%s", ReadFile(log_).c_str());
      if (sway_) std::printf("--- sway log ---\n%s", sway_->Log().c_str());
    }
  }

  std::unique_ptr<Child> StartWatch() {
    return std::make_unique<Child>(
        std::vector<std::string>{DRUNE_BIN, "--idle", "--windir=" + windir_.string(),
                                 "--trace=" + trace_.string()},
        WatchEnvironment(*sway_), log_);
  }

  // Waits `time`, in which no saver may start (`why` says what holds it
  // off); false when the watch ended.
  bool NoSaverFor(Child& watch, Millis time, const char* why) const {
    std::this_thread::sleep_for(time);
    EXPECT_EQ(ChildOf(watch.Pid()), 0) << why;
    EXPECT_FALSE(fs::exists(trace_)) << "a saver ran " << why;
    return watch.Running();
  }

  // Keys until the saver goes; when the last one went out, or nullopt.
  std::optional<Clock::time_point> KeyAway(Child& watch, pid_t saver) const {
    return ::drune::testing::KeyAway(watch, saver, [&] { sway_->Type("-k space"); });
  }

  TempDir dir_;
  std::unique_ptr<Sway> sway_;
  fs::path windir_, trace_, log_;
};

TEST_F(WaylandIdle, StartsTheSaverWhenIdleAndAgainOnlyAfterAWholeDelay) {
  constexpr int kDelaySeconds = 2;
  WriteFile(windir_ / "WIN.INI", WinIni(1, kDelaySeconds));
  auto watch = StartWatch();
  ASSERT_TRUE(watch->Started());

  const std::optional<pid_t> saver = WaitForSaver(*watch, kAppear);
  ASSERT_TRUE(saver) << "the saver did not start";
  // The saver is this program's saver mode on the session's lock, with the
  // host options passed on (its trace says it runs, so it is past its exec).
  ASSERT_TRUE(WaitForTrace(trace_, "start command=\"/s\"", *watch, kAppear));
  EXPECT_NE(CommandLine(*saver).find("--backend=wayland"), std::string::npos)
      << CommandLine(*saver);

  const std::optional<Clock::time_point> lastKey = KeyAway(*watch, *saver);
  ASSERT_TRUE(lastKey) << "a key did not end the saver";
  ASSERT_TRUE(watch->Running()) << "the saver's end ended the watch";

  // The next run comes after a whole delay with no input from the last key
  // on, not at once because the seat had been idle long before.
  const std::optional<pid_t> again = WaitForSaver(*watch, kAppear, *saver);
  const auto after = Clock::now() - *lastKey;
  ASSERT_TRUE(again) << "the saver did not start again";
  EXPECT_GE(after, std::chrono::seconds(kDelaySeconds))
      << "started again " << std::chrono::duration_cast<Millis>(after).count()
      << " ms after the key";

  // A saver that ends with no input at all (asked to, with no password to
  // hold the lock) is not started again at once either, though the seat has
  // been idle all along.
  const Clock::time_point ended = Clock::now();
  kill(*again, SIGTERM);
  ASSERT_TRUE(WaitForEnd(*watch, *again, kGone)) << "the saver did not end on SIGTERM";
  const std::optional<pid_t> third = WaitForSaver(*watch, kAppear, *again);
  const auto idle = Clock::now() - ended;
  ASSERT_TRUE(third) << "the saver did not start again after its own end";
  EXPECT_GE(idle, std::chrono::seconds(kDelaySeconds))
      << "started again " << std::chrono::duration_cast<Millis>(idle).count()
      << " ms after the last run ended";

  // SIGTERM ends the watch, and the saver with it.
  watch->Signal(SIGTERM);
  EXPECT_EQ(watch->Wait(kGone), std::optional<int>(-1));  // killed by it, once the saver ended
  EXPECT_NE(kill(*third, 0), 0) << "the saver outlived the watch";
}

TEST_F(WaylandIdle, ScreenSaveActiveZeroKeepsItOffAndANewDelayCountsAtOnce) {
  WriteFile(windir_ / "WIN.INI", WinIni(0, 1));
  auto watch = StartWatch();
  ASSERT_TRUE(watch->Started());

  // Four idle periods and more: nothing starts, the watch keeps watching.
  ASSERT_TRUE(NoSaverFor(*watch, Millis(4500), "while it is off")) << ReadFile(log_);

  // Turned on with a long delay, then the delay made short: the short one
  // counts, without the long one first.
  WriteFile(windir_ / "WIN.INI", WinIni(1, 600));
  std::this_thread::sleep_for(Millis(2500));
  EXPECT_FALSE(fs::exists(trace_)) << "a saver ran before its delay";
  WriteFile(windir_ / "WIN.INI", WinIni(1, 1));
  ASSERT_TRUE(WaitForSaver(*watch, kAppear)) << "the saver did not start once turned on";
  EXPECT_TRUE(WaitForTrace(trace_, "start command=\"/s\"", *watch, kAppear));

  // SIGINT (a terminal's Ctrl+C) ends it as cleanly, the saver with it.
  const pid_t saver = ChildOf(watch->Pid());
  watch->Signal(SIGINT);
  EXPECT_EQ(watch->Wait(kGone), std::optional<int>(-1));
  if (saver != 0) {
    EXPECT_NE(kill(saver, 0), 0) << "the saver outlived the watch";
  }
}

// The compositor's idle inhibitors count (a video player's window): the
// notification the watch asks for is one that honours them.
TEST_F(WaylandIdle, AWindowsIdleInhibitorHoldsItOffUntilItGoes) {
  WriteFile(windir_ / "WIN.INI", WinIni(1, 1));
  auto player = std::make_unique<WaylandProbe>(sway_->Environment(), "player", 0x204080, 320, 240,
                                               std::vector<std::string>{"--inhibit-idle"});
  ASSERT_FALSE(player->WaitForLine("inhibiting", Millis(10000)).empty()) << player->Output();
  auto watch = StartWatch();
  ASSERT_TRUE(watch->Started());

  // Four delays and more: nothing starts while the window shows.
  ASSERT_TRUE(NoSaverFor(*watch, Millis(4500), "while the inhibitor held")) << ReadFile(log_);

  // The window goes, and its inhibitor with it: the saver comes after the delay.
  const Clock::time_point gone = Clock::now();
  player.reset();
  ASSERT_TRUE(WaitForSaver(*watch, kAppear)) << "the saver did not start once the inhibitor went";
  EXPECT_GE(Clock::now() - gone, std::chrono::seconds(1));
  EXPECT_TRUE(WaitForTrace(trace_, "start command=\"/s\"", *watch, kAppear));
}

TEST_F(WaylandIdle, ALostCompositorEndsTheWatchWithAMessage) {
  WriteFile(windir_ / "WIN.INI", WinIni(1, 600));
  auto watch = StartWatch();
  std::this_thread::sleep_for(Millis(2000));
  ASSERT_TRUE(watch->Running()) << ReadFile(log_);
  sway_.reset();
  EXPECT_EQ(watch->Wait(kGone), std::optional<int>(4));
  EXPECT_EQ(ReadFile(log_), std::string(kNoLogind) +
                               "drune: --idle: lost the connection to the Wayland display\n");
}

// WAYLAND_DISPLAY makes it a Wayland watch even beside DISPLAY (XWayland's):
// what it cannot use there is a clear error, not a fall back to X.
TEST(WaylandIdleDisplay, WhatItCannotUseIsAClearError) {
  TempDir dir;
  const fs::path log = dir.Path() / "log";
  const std::vector<std::string> args{DRUNE_BIN, "--idle=1", "--windir=" + dir.Path().string()};
  // No compositor behind the name, or no directory to find it in.
  struct Case {
    std::string runtimeDir;
    const char* message;
  } cases[] = {
      {dir.Path().string(),
       "drune: --idle: cannot connect to the Wayland compositor 'drune-none': No such file or "
       "directory\n"},
      {"", "drune: --idle: cannot find the Wayland compositor 'drune-none': XDG_RUNTIME_DIR is not "
           "set\n"},
  };
  for (const Case& c : cases) {
    Child watch(args, {"WAYLAND_DISPLAY=drune-none", "XDG_RUNTIME_DIR=" + c.runtimeDir,
                       "DISPLAY=:59999"},
                log);
    EXPECT_EQ(watch.Wait(Millis(20000)), std::optional<int>(4));
    EXPECT_EQ(ReadFile(log), c.message);
    fs::remove(log);
  }
  Sway sway(SwayVersion::Debian);
  if (!sway.Running()) GTEST_SKIP() << "no headless sway 1.7: " << sway.Failure();
  std::vector<std::string> env = WatchEnvironment(sway);
  for (std::string& e : env)
    if (e.rfind("DISPLAY=", 0) == 0) e = "DISPLAY=:59999";
  Child watch(args, env, log);
  EXPECT_EQ(watch.Wait(Millis(20000)), std::optional<int>(4));
  EXPECT_EQ(ReadFile(log),
            "drune: --idle: this compositor offers no idle notification (ext-idle-notify-v1); "
            "org.gnome.Mutter.IdleMonitor: no session bus (No such file or directory); run the "
            "saver from swayidle or another idle daemon instead\n");
}

// GNOME's mutter offers no ext-idle-notify-v1: the watch hears its
// org.gnome.Mutter.IdleMonitor instead. KDE's kwin offers it, but no session
// lock. On both the saver covers the output through SDL once the delay has
// passed, a key (the remote desktop's, xdotool's) ends it, and the next comes
// only a whole delay after that key.
class DesktopIdle : public ::testing::TestWithParam<const char*> {};

TEST_P(DesktopIdle, StartsTheSaverAfterTheDelayAndInputEndsIt) {
  constexpr int kDelaySeconds = 2;
  // kwin's timers are Qt's coarse ones, which may fire 5 % early.
  constexpr Millis kDelay(kDelaySeconds * 950);
  std::unique_ptr<Gnome> mutter;
  std::unique_ptr<Kwin> kwin;
  Compositor* desktop = nullptr;
  std::function<void()> key;
  if (std::string(GetParam()) == "mutter") {
    mutter = std::make_unique<Gnome>(GnomeKind::Mutter, 800, 600);
    desktop = mutter.get();
    key = [&] { mutter->TapKey(kKeyA); };
  } else {
    kwin = std::make_unique<Kwin>(800, 600);
    desktop = kwin.get();
    key = [&] { kwin->Key("space"); };
  }
  if (!desktop->Running())
    GTEST_SKIP() << "no headless " << GetParam() << ": " << desktop->Failure();
  TempDir dir;
  const fs::path windir = dir.Path() / "windows", trace = dir.Path() / "trace.txt",
                 log = dir.Path() / "drune.log";
  fs::create_directories(windir);
  WriteFile(windir / "WIN.INI", WinIni(1, kDelaySeconds));
  key();  // a whole delay from now on
  const Clock::time_point started = Clock::now();
  Child watch({DRUNE_BIN, "--idle", "--windir=" + windir.string(), "--trace=" + trace.string()},
              desktop->Environment(), log);

  const std::optional<pid_t> saver = WaitForSaver(watch, kAppear);
  ASSERT_TRUE(saver) << "the saver did not start: " << ReadFile(log);
  EXPECT_GE(Clock::now() - started, kDelay);
  ASSERT_TRUE(WaitForTrace(trace, "timer-set hwnd=", watch, kAppear)) << ReadFile(log);

  const std::optional<Clock::time_point> lastKey = KeyAway(watch, *saver, key);
  ASSERT_TRUE(lastKey) << "input did not end the saver";
  ASSERT_TRUE(watch.Running()) << ReadFile(log);
  ASSERT_TRUE(WaitForSaver(watch, kAppear, *saver)) << "the saver did not start again";
  EXPECT_GE(Clock::now() - *lastKey, kDelay);
  if (HasFailure()) std::printf("--- drune output ---\n%s--- %s ---\n%s", ReadFile(log).c_str(),
                                GetParam(), desktop->Log().c_str());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopIdle, ::testing::Values("mutter", "kwin"));

}  // namespace
}  // namespace drune::testing

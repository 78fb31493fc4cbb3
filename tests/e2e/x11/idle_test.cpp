// drune --idle on a private Xvfb: the saver appears once the display has had
// no input for the delay WIN.INI gives, input ends it, the watch starts it
// again after the next idle period, ScreenSaveActive=0 keeps it off, and the
// watch ends cleanly on SIGTERM and SIGINT; programs hold it off through
// org.freedesktop.ScreenSaver. Without a display it says so.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "support/dbus.h"
#include "support/xvfb.h"

namespace drune::xvfb_e2e {
namespace {

using namespace drune::testing;
using XServer = Xvfb;
constexpr int kFirstDisplay = kEndToEndFirstDisplay;
constexpr int kLastDisplay = kEndToEndLastDisplay;

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Generous: the delays are two seconds, and a sanitizer build starts SDL slowly.
constexpr Millis kAppear(60000);
constexpr Millis kGone(20000);

// A watch's environment on this server, with none of the machine's buses
// (but for a session bus of the test's, when given).
std::vector<std::string> WatchEnvironment(const XServer& server,
                                          const DBusDaemon* sessionBus = nullptr) {
  std::vector<std::string> env = SdlEnvironment(server);
  env.push_back(NoBuses()[0]);
  env.push_back(sessionBus ? sessionBus->EnvironmentEntry() : NoBuses()[1]);
  return env;
}

std::string WinIni(int active, int timeoutSeconds) {
  return "[windows]\nScreenSaveActive=" + std::to_string(active) +
         "\nScreenSaveTimeOut=" + std::to_string(timeoutSeconds) + "\n";
}

class IdleWatch : public ::testing::Test {
 protected:
  // One server for the program's tests, stopped when it ends.
  static const XServer& Server() {
    static const XServer server(kWidth, kHeight, kFirstDisplay, kLastDisplay);
    return server;
  }

  void SetUp() override {
    if (!Server().Running())
      GTEST_SKIP() << "no X server for the idle watch tests: " << Server().Failure();
    windir_ = dir_.Path() / "windows";
    trace_ = dir_.Path() / "trace.txt";
    log_ = dir_.Path() / "drune.log";
    fs::create_directories(windir_);
  }

  void TearDown() override {
    if (HasFailure()) std::printf("--- drune output ---\n%s", ReadFile(log_).c_str());
  }

  std::unique_ptr<Child> StartWatch(const DBusDaemon* sessionBus = nullptr) {
    return std::make_unique<Child>(
        std::vector<std::string>{DRUNE_BIN, "--idle", "--windir=" + windir_.string(),
                                 "--trace=" + trace_.string()},
        WatchEnvironment(Server(), sessionBus), log_);
  }

  bool SaverShown() const { return FullScreenWindow(Server(), kWidth, kHeight).id != 0; }

  // Waits until the saver's window is there (or gone); false when the time
  // runs out or the watch ends.
  bool WaitForSaver(bool shown, Child& watch, Millis timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end && watch.Running()) {
      if (SaverShown() == shown) return true;
      std::this_thread::sleep_for(Millis(100));
    }
    return false;
  }

  // Clicks until the saver goes (a click that comes before its window takes
  // input is lost), as a user would.
  bool ClickAway(Child& watch) const {
    const auto end = std::chrono::steady_clock::now() + kGone;
    while (std::chrono::steady_clock::now() < end) {
      Server().Run("xdotool click 1");
      if (WaitForSaver(false, watch, Millis(1000))) return true;
    }
    return false;
  }

  TempDir dir_;
  fs::path windir_, trace_, log_;
};

TEST_F(IdleWatch, StartsTheSaverWhenIdleAndAgainAfterInputEndedIt) {
  WriteFile(windir_ / "WIN.INI", WinIni(1, 2));
  auto watch = StartWatch();
  ASSERT_TRUE(watch->Started());

  ASSERT_TRUE(WaitForSaver(true, *watch, kAppear)) << "the saver did not start";
  // The saver is this program's saver mode, with the host options passed on.
  ASSERT_TRUE(WaitForTrace(trace_, "start command=\"/s\"", *watch, kAppear));
  EXPECT_TRUE(WaitForTrace(trace_, "timer-set hwnd=", *watch, kAppear));

  ASSERT_TRUE(ClickAway(*watch)) << "input did not end the saver";
  EXPECT_TRUE(watch->Running()) << "the saver's end ended the watch";

  ASSERT_TRUE(WaitForSaver(true, *watch, kAppear)) << "the saver did not start again";

  // SIGTERM ends the watch, and the saver with it.
  watch->Signal(SIGTERM);
  EXPECT_EQ(watch->Wait(kGone), std::optional<int>(-1));  // killed by it, once the saver ended
  EXPECT_TRUE(WaitForSaver(false, *watch, kGone) || !SaverShown())
      << "the saver outlived the watch";
}

TEST_F(IdleWatch, ScreenSaveActiveZeroNeverStartsItUntilTurnedOn) {
  WriteFile(windir_ / "WIN.INI", WinIni(0, 1));
  auto watch = StartWatch();
  ASSERT_TRUE(watch->Started());

  // Four idle periods and more: nothing starts, the watch keeps watching.
  std::this_thread::sleep_for(Millis(4500));
  EXPECT_FALSE(SaverShown());
  EXPECT_FALSE(fs::exists(trace_)) << "a saver ran";
  ASSERT_TRUE(watch->Running()) << ReadFile(log_);

  // The watch reads WIN.INI afresh: turned on, the saver comes.
  WriteFile(windir_ / "WIN.INI", WinIni(1, 1));
  ASSERT_TRUE(WaitForSaver(true, *watch, kAppear)) << "the saver did not start once turned on";

  // SIGINT (a terminal's Ctrl+C) ends it as cleanly, the saver with it.
  watch->Signal(SIGINT);
  EXPECT_EQ(watch->Wait(kGone), std::optional<int>(-1));
  EXPECT_TRUE(WaitForSaver(false, *watch, kGone) || !SaverShown())
      << "the saver outlived the watch";
}

TEST_F(IdleWatch, AnEndSignalIgnoredAtItsStartStaysIgnored) {
  // As nohup starts it: SIGHUP ignored (the shell only sets that up and execs).
  Child watch({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", DRUNE_BIN, "--idle=60",
               "--windir=" + windir_.string()},
              WatchEnvironment(Server()), log_);
  std::this_thread::sleep_for(Millis(1500));
  ASSERT_TRUE(watch.Running()) << ReadFile(log_);
  watch.Signal(SIGHUP);
  EXPECT_FALSE(watch.Wait(Millis(2000)).has_value()) << "SIGHUP ended the watch";
  watch.Signal(SIGTERM);
  EXPECT_EQ(watch.Wait(kGone), std::optional<int>(-1));
}

// Programs hold the saver off through org.freedesktop.ScreenSaver, which the
// watch serves on the session bus: an inhibitor holds it off past its delay
// until its UnInhibit, or until its client leaves the bus; the delay then
// counts from that moment. SimulateUserActivity is input; GetActive,
// GetActiveTime and GetSessionIdleTime answer as the watch knows.
TEST_F(IdleWatch, AProgramsInhibitorHoldsItOffUntilItGoes) {
  DBusDaemon bus(BusKind::Session);
  if (!bus.Running()) GTEST_SKIP() << "no private session bus: " << bus.Failure();
  constexpr int kDelaySeconds = 2;
  WriteFile(windir_ / "WIN.INI", WinIni(1, kDelaySeconds));
  const DBusObject saver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"};
  const std::string kIface = "org.freedesktop.ScreenSaver.";
  auto player = std::make_unique<DBusConnection>(bus.Address());
  ASSERT_TRUE(player->Connected());
  Server().Run("xdotool mousemove 10 10 mousemove 20 20");  // a whole delay before it is due
  auto watch = StartWatch(&bus);
  ASSERT_TRUE(player->WaitForOwner(saver.name, kGone)) << "the watch serves no ScreenSaver";

  // Held past twice its delay.
  const DBusValue cookie = player->Call(saver, kIface + "Inhibit", "('player', 'a video plays')");
  ASSERT_FALSE(cookie.Empty()) << player->Error();
  std::this_thread::sleep_for(std::chrono::seconds(2 * kDelaySeconds + 1));
  EXPECT_FALSE(SaverShown()) << "the saver started while held off";
  EXPECT_FALSE(player->Call(saver, kIface + "GetActive")[0].Bool());
  EXPECT_GE(player->Call(saver, kIface + "GetSessionIdleTime")[0].Int(), 2 * kDelaySeconds)
      << "the X server's idle time";

  // Let go: a whole delay from then on.
  auto released = std::chrono::steady_clock::now();
  const DBusValue uninhibited =
      player->Call(saver, kIface + "UnInhibit", "(" + cookie[0].Text() + ",)", "(u)");
  ASSERT_FALSE(uninhibited.Empty()) << player->Error();
  ASSERT_TRUE(WaitForSaver(true, *watch, kAppear)) << "the saver did not start once let go";
  EXPECT_GE(std::chrono::steady_clock::now() - released, std::chrono::seconds(kDelaySeconds));
  EXPECT_TRUE(player->Call(saver, kIface + "GetActive")[0].Bool());
  EXPECT_LT(player->Call(saver, kIface + "GetActiveTime")[0].Int(), 30);

  // A program's word that the user is there ends it as input does.
  ASSERT_FALSE(player->Call(saver, kIface + "SimulateUserActivity").Empty()) << player->Error();
  ASSERT_TRUE(WaitForSaver(false, *watch, kGone)) << "SimulateUserActivity did not end the saver";
  EXPECT_FALSE(player->Call(saver, kIface + "GetActive")[0].Bool());

  // Held again by a client that leaves the bus without UnInhibit.
  ASSERT_FALSE(player->Call(saver, kIface + "Inhibit", "('player', 'again')").Empty());
  std::this_thread::sleep_for(std::chrono::seconds(2 * kDelaySeconds + 1));
  EXPECT_FALSE(SaverShown()) << "the saver started while held off";
  released = std::chrono::steady_clock::now();
  player.reset();
  ASSERT_TRUE(WaitForSaver(true, *watch, kAppear)) << "the saver did not start once it left";
  EXPECT_GE(std::chrono::steady_clock::now() - released, std::chrono::seconds(kDelaySeconds));
  EXPECT_TRUE(watch->Running());
}

// Another program that serves org.freedesktop.ScreenSaver keeps the name: the
// watch says so and goes on as before.
TEST_F(IdleWatch, TheScreenSaverNameIsLeftToAnotherOwner) {
  DBusDaemon bus(BusKind::Session);
  if (!bus.Running()) GTEST_SKIP() << "no private session bus: " << bus.Failure();
  DBusConnection owner(bus.Address());
  ASSERT_TRUE(owner.OwnName("org.freedesktop.ScreenSaver")) << owner.Error();
  WriteFile(windir_ / "WIN.INI", WinIni(1, 1));
  auto watch = StartWatch(&bus);
  ASSERT_TRUE(WaitForSaver(true, *watch, kAppear)) << "the saver did not start";
  EXPECT_NE(ReadFile(log_).find("drune: --idle: org.freedesktop.ScreenSaver: another program owns "
                                "the name"),
            std::string::npos)
      << ReadFile(log_);
  EXPECT_TRUE(owner.HasOwner("org.freedesktop.ScreenSaver"));
}

TEST(IdleWatchDisplay, WithoutAnXDisplayItIsAClearError) {
  struct Case {
    const char* display;
    const char* message;
  } cases[] = {
      {"DISPLAY=", "drune: --idle needs an X or a Wayland display; none found (DISPLAY is empty "
                   "and WAYLAND_DISPLAY is unset)\n"},
      {"DISPLAY=:59999", "drune: --idle: cannot open the X display ':59999'\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path log = dir.Path() / "log";
    Child watch({DRUNE_BIN, "--idle=1", "--windir=" + dir.Path().string()}, {c.display}, log);
    EXPECT_EQ(watch.Wait(Millis(20000)), std::optional<int>(4)) << c.display;
    EXPECT_EQ(ReadFile(log), c.message);
  }
}

TEST(IdleWatchDisplay, ALostDisplayEndsTheWatchWithAMessage) {
  auto server = std::make_unique<XServer>(kWidth, kHeight, kFirstDisplay, kLastDisplay);
  if (!server->Running()) GTEST_SKIP() << "no X server: " << server->Failure();
  TempDir dir;
  const fs::path log = dir.Path() / "log";
  Child watch({DRUNE_BIN, "--idle=60", "--windir=" + dir.Path().string()},
              WatchEnvironment(*server), log);
  std::this_thread::sleep_for(Millis(1500));
  ASSERT_TRUE(watch.Running()) << ReadFile(log);
  server.reset();
  EXPECT_EQ(watch.Wait(Millis(20000)), std::optional<int>(4));
  EXPECT_NE(ReadFile(log).find("drune: --idle: lost the connection to the X display"),
            std::string::npos)
      << ReadFile(log);
}

}  // namespace
}  // namespace drune::xvfb_e2e

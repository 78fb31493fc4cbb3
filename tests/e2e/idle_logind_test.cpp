// drune --idle as the session's locker through logind (python3-dbusmock's
// template on a private system bus), on sway 1.8.1 with two outputs and on a
// private Xvfb: the session's Lock starts a lock at once, and no second one
// while it runs; the sleep inhibitor is held all along, let go only once a
// lock covers every output (the shot taken at that moment shows no desktop),
// taken again after the wake, and let go at once when a lock already shows;
// a lock that dies leaves the hint as the display leaves the session; a lock
// that cannot cover lets the sleep go when logind's delay runs out; without
// logind one line says so and the watch goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/dbus.h"
#include "support/image_checks.h"
#include "support/process.h"
#include "support/sway.h"
#include "support/throwaway_user.h"
#include "support/xvfb.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Calls = std::vector<std::vector<std::string>>;

// Generous: a sanitizer build starts the saver slowly.
constexpr Millis kStart(20000);
constexpr Millis kEnd(10000);
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr char kSession[] = "org.freedesktop.login1.Session";
// The X desktop's colour (xsetroot), which no frame of the saver has.
constexpr std::uint32_t kXDesktop = 0x2b5d11;

// A display of the test's: sway 1.8.1 with two outputs, or an Xvfb whose
// desktop is one colour.
class Display {
 public:
  explicit Display(bool sway) {
    if (sway) {
      sway_ = std::make_unique<Sway>(SwayVersion::Lock,
                                     std::vector<OutputMode>{{1280, 720}, {640, 480}});
      if (!sway_->Running()) failure_ = "no headless sway 1.8.1: " + sway_->Failure();
      return;
    }
    x_ = std::make_unique<Xvfb>(1024, 768, kEndToEndFirstDisplay, kEndToEndLastDisplay);
    if (!x_->Running()) {
      failure_ = "no X server for the real-display tests: " + x_->Failure();
    } else if (x_->Run("xsetroot -solid '#2b5d11'") != 0) {
      failure_ = "xsetroot failed";
    }
  }
  const std::string& Failure() const { return failure_; }
  Xvfb* X() const { return x_.get(); }
  std::vector<std::string> Environment() const {
    return sway_ ? sway_->Environment() : SdlEnvironment(*x_);
  }
  Image Shot() const { return sway_ ? sway_->Shot() : ScreenShot(*x_, 1024, 768); }
  // No pixel of the desktop shows: the saver covers every output.
  static bool Covered(const Image& shot) {
    return !shot.Empty() && Count(shot, Whole(shot), kSwayBackground) == 0 &&
           Count(shot, Whole(shot), kXDesktop) == 0;
  }
  bool WaitForCovered(bool covered, Millis timeout) const {
    return WaitUntil([&] { return Covered(Shot()) == covered; }, timeout, Millis(50));
  }

 private:
  std::unique_ptr<Sway> sway_;
  std::unique_ptr<Xvfb> x_;
  std::string failure_;
};

// logind's mock with session c1 of this user on a private system bus.
class Logind {
 public:
  Logind() {
    if (!system_.Running()) {
      failure_ = "no private system bus: " + system_.Failure();
      return;
    }
    mock_ = std::make_unique<LogindMock>(system_);
    if (!mock_->Running()) {
      failure_ = "no logind mock: " + mock_->Failure();
      return;
    }
    session_ = mock_->AddSession("c1", getuid(), "root");
    bus_ = std::make_unique<DBusConnection>(system_.Address());
    if (session_.empty() || !mock_->SetSessionForPids("c1") || !bus_->Connected())
      failure_ = "the logind mock refused its session: " + mock_->Error();
  }
  const std::string& Failure() const { return failure_; }
  LogindMock& Mock() { return *mock_; }
  const std::string& Session() const { return session_; }
  std::string BusEntry() const { return system_.EnvironmentEntry(); }

  // How long logind lets a delay inhibitor hold a sleep off.
  bool SetDelayMax(Millis delay) {
    return mock_->AddProperty(kManager, "InhibitDelayMaxUSec",
                              "uint64 " + std::to_string(delay.count() * 1000));
  }
  // The delay inhibitors drune holds for sleep, as ListInhibitors gives them.
  int Inhibitors() {
    const DBusValue reply = bus_->Call({"org.freedesktop.login1", "/org/freedesktop/login1"},
                                       std::string(kManager) + ".ListInhibitors");
    int n = 0;
    if (reply.Empty()) return -1;
    const DBusValue list = reply[0];
    for (std::size_t i = 0; i < list.Size(); ++i) {
      const DBusValue in = list[i];
      n += in[0].String() == "sleep" && in[1].String() == "drune" &&
           in[2].String() == "Lock the screen before sleep" && in[3].String() == "delay";
    }
    return n;
  }
  bool WaitForInhibitors(int n, Millis timeout, Millis step = Millis(20)) {
    return WaitUntil([&] { return Inhibitors() == n; }, timeout, step);
  }
  bool Sleep(bool start) {
    return mock_->EmitSignal(kManager, "PrepareForSleep", "b", start ? "[<true>]" : "[<false>]");
  }
  bool Emit(const char* member) {
    return mock_->EmitSignal(kSession, member, "", "@av []", session_);
  }
  Calls Hints() { return mock_->Calls("SetLockedHint", session_); }

 private:
  DBusDaemon system_{BusKind::System};
  std::unique_ptr<LogindMock> mock_;
  std::unique_ptr<DBusConnection> bus_;
  std::string session_, failure_;
};

class IdleLogind : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!logind_.Failure().empty()) GTEST_SKIP() << logind_.Failure();
    display_ = std::make_unique<Display>(OnSway());
    if (!display_->Failure().empty()) GTEST_SKIP() << display_->Failure();
    // Long enough that only the test's Sleep ends a wait for the lock.
    ASSERT_TRUE(logind_.SetDelayMax(Millis(60000))) << logind_.Mock().Error();
  }
  void TearDown() override {
    if (HasFailure()) PrintOutputAndTraceTail(log_, trace_);
  }

  bool OnSway() const { return std::string(GetParam()) == "sway"; }

  // drune --idle with an hour's delay: only logind starts a saver. On sway the
  // session is named (XDG_SESSION_ID), on X found by the watch's pid.
  std::unique_ptr<Child> StartWatch() {
    std::vector<std::string> env = display_->Environment();
    env.push_back(logind_.BusEntry());
    env.push_back(OnSway() ? "XDG_SESSION_ID=c1" : "XDG_SESSION_ID=");
    env.push_back(NoBuses()[1]);  // no session bus
    auto watch = std::make_unique<Child>(
        std::vector<std::string>{DRUNE_BIN, "--idle=60", "--windir=" + (dir_.Path() / "w").string(),
                                 "--trace=" + trace_.string()},
        env, log_);
    return watch;
  }
  // Waits until the watch runs a saver past its exec (a child just forked
  // still has the watch's command line); its pid, or 0.
  static pid_t WaitForSaver(Child& watch, Millis timeout = kStart) {
    const std::string watching = CommandLine(watch.Pid());
    pid_t saver = 0;
    WaitUntil([&] {
      saver = ChildOf(watch.Pid());
      return (saver != 0 && CommandLine(saver) != watching) || !watch.Running();
    }, timeout);
    return saver;
  }

  Logind logind_;
  std::unique_ptr<Display> display_;
  DruneService pam_;
  TempDir dir_;
  const fs::path trace_ = dir_.Path() / "trace.txt", log_ = dir_.Path() / "drune.log";
};

TEST_P(IdleLogind, TheSessionsLockStartsALockAtOnceAndOnlyOne) {
  auto watch = StartWatch();
  ASSERT_TRUE(logind_.WaitForInhibitors(1, kStart)) << "the watch holds no sleep inhibitor";
  EXPECT_FALSE(display_->WaitForCovered(true, Millis(500)));

  ASSERT_TRUE(logind_.Emit("Lock")) << logind_.Mock().Error();
  const pid_t saver = WaitForSaver(*watch);
  ASSERT_NE(saver, 0) << "the session's Lock started no saver";
  EXPECT_NE(CommandLine(saver).find(" --lock "), std::string::npos) << CommandLine(saver);
  ASSERT_TRUE(display_->WaitForCovered(true, kStart)) << "the lock does not cover every output";
  ASSERT_TRUE(logind_.Mock().WaitForCalls("SetLockedHint", 1, kStart, logind_.Session()));

  // Another Lock while one holds: the same lock, no second.
  ASSERT_TRUE(logind_.Emit("Lock"));
  std::this_thread::sleep_for(Millis(1000));
  EXPECT_EQ(ChildrenOf(watch->Pid()), std::vector<pid_t>{saver});

  // The session's Unlock ends it as the right password would; the watch goes on.
  ASSERT_TRUE(logind_.Emit("Unlock"));
  ASSERT_TRUE(WaitUntil([&] { return ChildOf(watch->Pid()) == 0; }, kEnd)) << "the lock held";
  EXPECT_TRUE(display_->WaitForCovered(false, kEnd)) << "the desktop is not back";
  EXPECT_TRUE(watch->Running()) << ReadFile(log_);
  EXPECT_EQ(logind_.Hints(), (Calls{{"true"}, {"false"}}));
}

TEST_P(IdleLogind, ASleepWaitsUntilALockCoversEveryOutput) {
  auto watch = StartWatch();
  ASSERT_TRUE(logind_.WaitForInhibitors(1, kStart)) << "the watch holds no sleep inhibitor";

  ASSERT_TRUE(logind_.Sleep(true)) << logind_.Mock().Error();
  // Looked at closely, so that the shot is of the moment it was let go.
  ASSERT_TRUE(logind_.WaitForInhibitors(0, kStart, Millis(2))) << "the sleep was held off";
  const Image shot = display_->Shot();
  EXPECT_TRUE(Display::Covered(shot)) << "let go before the lock covered every output";
  const pid_t saver = ChildOf(watch->Pid());
  ASSERT_NE(saver, 0);
  EXPECT_NE(CommandLine(saver).find(" --lock "), std::string::npos) << CommandLine(saver);

  // A new inhibitor after the wake; at the next sleep the lock still shows,
  // so that one is let go at once.
  ASSERT_TRUE(logind_.Sleep(false));
  ASSERT_TRUE(logind_.WaitForInhibitors(1, kEnd)) << "no inhibitor after the wake";
  const Clock::time_point asleep = Clock::now();
  ASSERT_TRUE(logind_.Sleep(true));
  ASSERT_TRUE(logind_.WaitForInhibitors(0, kEnd, Millis(2)));
  EXPECT_LT(Clock::now() - asleep, std::chrono::seconds(3));
  ASSERT_TRUE(logind_.Sleep(false));
  EXPECT_TRUE(logind_.WaitForInhibitors(1, kEnd));
  EXPECT_EQ(ChildrenOf(watch->Pid()), std::vector<pid_t>{saver}) << "the lock was started again";
}

// A lock killed unheard: on X nothing covers the session any more, so the
// watch clears the hint; on Wayland the compositor keeps the session locked
// (a dead lock is not let go), the hint stays, and a new lock takes the
// session over (not at once after one that lived only a moment).
TEST_P(IdleLogind, ALockThatDiesLeavesTheHintAsTheDisplayLeavesTheSession) {
  auto watch = StartWatch();
  ASSERT_TRUE(logind_.WaitForInhibitors(1, kStart));
  ASSERT_TRUE(logind_.Emit("Lock"));
  const pid_t saver = WaitForSaver(*watch);
  ASSERT_NE(saver, 0);
  ASSERT_TRUE(logind_.Mock().WaitForCalls("SetLockedHint", 1, kStart, logind_.Session()));
  ASSERT_TRUE(display_->WaitForCovered(true, kStart));

  kill(saver, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return ChildOf(watch->Pid()) != saver; }, kEnd));
  if (OnSway()) {
    std::this_thread::sleep_for(Millis(1000));
    EXPECT_EQ(logind_.Hints(), (Calls{{"true"}}));
    EXPECT_TRUE(display_->WaitForCovered(true, Millis(0))) << "the session was shown";
    const pid_t next = WaitForSaver(*watch, Millis(15000));
    ASSERT_NE(next, 0) << "no lock took the session over";
    EXPECT_NE(CommandLine(next).find(" --lock "), std::string::npos) << CommandLine(next);
    EXPECT_TRUE(logind_.Mock().WaitForCalls("SetLockedHint", 2, kStart, logind_.Session()));
    EXPECT_EQ(logind_.Hints(), (Calls{{"true"}, {"true"}}));
    EXPECT_TRUE(display_->WaitForCovered(true, Millis(0))) << "the session was shown";
  } else {
    EXPECT_TRUE(logind_.Mock().WaitForCalls("SetLockedHint", 2, kEnd, logind_.Session()));
    EXPECT_EQ(logind_.Hints(), (Calls{{"true"}, {"false"}}));
  }
  EXPECT_TRUE(watch->Running()) << ReadFile(log_);
}

INSTANTIATE_TEST_SUITE_P(Displays, IdleLogind, ::testing::Values("sway", "x"));

// A lock that cannot hold the screen (another client holds the keyboard, so
// it never tells it covers it) lets the sleep go once logind's delay runs
// out, while it still tries.
TEST(IdleLogindDelay, ALockThatCannotCoverLetsTheSleepGoWhenLogindsDelayRunsOut) {
  Logind logind;
  if (!logind.Failure().empty()) GTEST_SKIP() << logind.Failure();
  Display display(false);
  if (!display.Failure().empty()) GTEST_SKIP() << display.Failure();
  constexpr Millis kDelay(400);
  ASSERT_TRUE(logind.SetDelayMax(kDelay));
  DruneService pam;
  TempDir dir;
  const fs::path held = dir.Path() / "held.txt", log = dir.Path() / "drune.log";
  Child holder({DRUNE_X_CLIENT, "hold", "30000", "keyboard"}, {"DISPLAY=" + display.X()->Display()},
               held);
  ASSERT_TRUE(WaitForTrace(held, "held", holder, kStart)) << "the other client took no grab";
  std::vector<std::string> env = display.Environment();
  env.push_back(logind.BusEntry());
  env.push_back("XDG_SESSION_ID=c1");
  env.push_back(NoBuses()[1]);
  Child watch({DRUNE_BIN, "--idle=60", "--windir=" + (dir.Path() / "w").string()}, env, log);
  ASSERT_TRUE(logind.WaitForInhibitors(1, kStart)) << ReadFile(log);

  const Clock::time_point asleep = Clock::now();
  ASSERT_TRUE(logind.Sleep(true));
  ASSERT_TRUE(logind.WaitForInhibitors(0, kEnd, Millis(2))) << ReadFile(log);
  const auto heldOff = Clock::now() - asleep;
  EXPECT_NE(ChildOf(watch.Pid()), 0) << "the lock ended before the delay ran out";
  EXPECT_GE(heldOff, kDelay - Millis(50));
}

// Without logind the watch says so in one line, and the saver still starts
// once the display is idle.
TEST(IdleLogindNone, WithoutLogindOneLineSaysSoAndTheWatchGoesOn) {
  Display display(false);
  if (!display.Failure().empty()) GTEST_SKIP() << display.Failure();
  DBusDaemon emptySystem(BusKind::System);  // a system bus with no logind on it
  if (!emptySystem.Running()) GTEST_SKIP() << "no private system bus: " << emptySystem.Failure();
  struct Case {
    std::string bus;
    const char* line;
  } cases[] = {
      {NoBuses()[0],
       "drune: --idle: logind: no system bus (No such file or directory); the session's Lock and "
       "sleep start no lock\n"},
      {emptySystem.EnvironmentEntry(),
       "drune: --idle: logind: org.freedesktop.login1 is not on the system bus; the session's "
       "Lock and sleep start no lock\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path windir = dir.Path() / "w", log = dir.Path() / "drune.log",
                   trace = dir.Path() / "trace.txt";
    fs::create_directories(windir);
    WriteFile(windir / "WIN.INI", "[windows]\nScreenSaveActive=1\nScreenSaveTimeOut=1\n");
    std::vector<std::string> env = display.Environment();
    env.push_back(c.bus);
    env.push_back(NoBuses()[1]);
    Child watch({DRUNE_BIN, "--idle", "--windir=" + windir.string(), "--trace=" + trace.string()},
                env, log);
    EXPECT_TRUE(WaitForTrace(trace, "start command=\"/s\"", watch, kStart)) << c.bus;
    EXPECT_EQ(ReadFile(log), std::string(c.line) +
                                 "drune: --idle: org.freedesktop.ScreenSaver: no session bus (No "
                                 "such file or directory)\n");
  }
}

}  // namespace
}  // namespace drune::testing

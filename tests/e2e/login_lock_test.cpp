// drune --lock on the real displays, as a throwaway user with a known
// password: on sway 1.8.1 (the session lock) and on a private Xvfb (the
// saver's grabs). The right password ends it with 0; a wrong one brings the
// notice and the lock holds; a PAM child killed in the middle of an attempt
// makes that attempt wrong, the lock holds, and the next attempt works; the
// password is in no output, trace or file, and no other program gets a key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "support/dbus.h"
#include "support/process.h"
#include "support/sway.h"
#include "support/throwaway_user.h"
#include "support/xvfb.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "Lock-me 9";
constexpr Millis kStart(15000);
constexpr Millis kEnd(8000);

// What a display gives the test: keys typed to whoever has them.
struct Keys {
  std::function<void(const std::string&)> type;  // text
  std::function<void(const std::string&)> key;   // a key by its name: Return, Shift_L
};

class LoginLock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user_.Ok()) GTEST_SKIP() << user_.failure();
    ASSERT_TRUE(user_.MakeWindowsDirectory(dir_.Path(), windir_));
  }
  void TearDown() override {
    if (HasFailure()) PrintOutputAndTraceTail(log_, trace_);
  }

  std::unique_ptr<Child> StartLock(const std::vector<std::string>& env) {
    std::vector<std::string> all = env;
    all.push_back("HOME=" + dir_.Path().string());
    return std::make_unique<Child>(user_.Command({DRUNE_BIN, "--lock", "--windir=" + windir_.string(),
                                                  "--trace=" + trace_.string()}),
                                   all, log_);
  }

  // Waits until `n` lines of the trace hold `needle`.
  bool WaitForCount(const std::string& needle, std::size_t n, Child& child) {
    return WaitForTrace(trace_, needle, child, kStart, n);
  }

  // The run of the test on a display whose saver is `drune` and whose other
  // program writes what it gets to typed_.
  void Attempts(Child& drune, const Keys& keys) {
    keys.key("Shift_L");
    ASSERT_TRUE(WaitForCount("dialog-open template=2001", 1, drune)) << "no prompt";

    // A wrong one, its PAM child killed before it answers.
    keys.type("wrong one");
    keys.key("Return");
    std::vector<pid_t> killed;
    for (int i = 0; i < 100 && killed.empty(); ++i) {
      std::this_thread::sleep_for(Millis(20));
      for (pid_t zygote : ChildrenOf(drune.Pid()))
        for (pid_t worker : ChildrenOf(zygote))
          if (kill(worker, SIGKILL) == 0) killed.push_back(worker);
    }
    EXPECT_FALSE(killed.empty()) << "no PAM child to kill";
    ASSERT_TRUE(WaitForCount("login-check result=wrong", 1, drune));
    ASSERT_TRUE(WaitForCount("dialog-open template=2002", 1, drune)) << "no notice";
    keys.key("Return");
    ASSERT_TRUE(WaitForCount("dialog-end template=2001", 1, drune));
    EXPECT_TRUE(drune.Running()) << "a wrong password keeps the lock";

    // A plain wrong one: the notice, and the lock holds.
    keys.key("Shift_L");
    ASSERT_TRUE(WaitForCount("dialog-open template=2001", 2, drune));
    keys.type("nope");
    keys.key("Return");
    ASSERT_TRUE(WaitForCount("dialog-open template=2002", 2, drune));
    keys.key("Return");
    ASSERT_TRUE(WaitForCount("dialog-end template=2001", 2, drune));
    EXPECT_TRUE(drune.Running());

    // The right one.
    keys.key("Shift_L");
    ASSERT_TRUE(WaitForCount("dialog-open template=2001", 3, drune));
    keys.type(kPassword);
    keys.key("Return");
    EXPECT_EQ(drune.Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);
    EXPECT_NE(ReadFile(trace_).find("login-check result=right"), std::string::npos);
  }

  // The password in no output, trace or file the run left.
  void ExpectNowhere() {
    EXPECT_EQ(ReadFile(log_).find(kPassword), std::string::npos) << "in the output";
    EXPECT_EQ(ReadFile(trace_).find("Lock-me"), std::string::npos) << "in the trace";
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(windir_, ec)) {
      if (e.is_regular_file()) {
        EXPECT_EQ(ReadFile(e.path()).find("Lock-me"), std::string::npos) << e.path();
      }
    }
  }

  ThrowawayUser user_{kPassword};
  DruneService service_;
  TempDir dir_;
  const fs::path windir_ = dir_.Path() / "windows", trace_ = dir_.Path() / "trace.txt",
                 log_ = dir_.Path() / "drune.log", typed_ = dir_.Path() / "typed.txt";
};

TEST_F(LoginLock, OnSway) {
  Sway sway(SwayVersion::Lock, {{1280, 720}});
  if (!sway.Running()) GTEST_SKIP() << "no headless sway 1.8.1: " << sway.Failure();
  // The user's client reaches the compositor run by another.
  fs::permissions(sway.RuntimeDir(), fs::perms::owner_all | fs::perms::group_exec |
                                         fs::perms::others_exec);
  fs::permissions(sway.RuntimeDir() / sway.Socket(), fs::perms::all);
  auto foot = sway.Foot("cat > " + typed_.string(), "typist", dir_.Path() / "foot.log");
  ASSERT_TRUE(sway.WaitForFocus("typist")) << sway.Log();

  auto drune = StartLock(sway.Environment());
  ASSERT_TRUE(WaitForTrace(trace_, " locked ", *drune, kStart)) << ReadFile(log_);
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStart));
  const Keys keys{[&](const std::string& text) { ASSERT_EQ(sway.Type("'" + text + "'"), 0); },
                  [&](const std::string& key) { ASSERT_EQ(sway.Type("-k " + key), 0); }};
  Attempts(*drune, keys);
  ExpectNowhere();
  ASSERT_TRUE(sway.WaitForFocus("typist"));
  EXPECT_EQ(ReadFile(typed_), "") << "the terminal got keys while locked";
}

TEST_F(LoginLock, OnX) {
  Xvfb x(1024, 768, kEndToEndFirstDisplay, kEndToEndLastDisplay);
  if (!x.Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x.Failure();
  auto drune = StartLock(SdlEnvironment(x));
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStart)) << ReadFile(log_);
  std::this_thread::sleep_for(Millis(300));  // the grabs held
  const Keys keys{
      [&](const std::string& text) { ASSERT_EQ(x.Run("xdotool type --delay 20 '" + text + "'"), 0); },
      [&](const std::string& key) { ASSERT_EQ(x.Run("xdotool key " + key), 0); }};
  Attempts(*drune, keys);
  ExpectNowhere();
}

// A lock tells logind the session is locked once every output shows it,
// and the session's own Unlock (loginctl unlock-session) ends it as the right
// password would: status 0, the desktop back, the hint false again. On sway
// and on X.
class LogindLock : public ::testing::TestWithParam<const char*> {};

TEST_P(LogindLock, TheHintFollowsTheLockAndTheSessionsUnlockEndsIt) {
  const bool onSway = std::string(GetParam()) == "sway";
  DBusDaemon system(BusKind::System);
  if (!system.Running()) GTEST_SKIP() << "no private system bus: " << system.Failure();
  LogindMock logind(system);
  if (!logind.Running()) GTEST_SKIP() << "no logind mock: " << logind.Failure();
  const std::string session = logind.AddSession("c1", getuid(), "root");
  ASSERT_FALSE(session.empty()) << logind.Error();
  std::unique_ptr<Sway> sway;
  std::unique_ptr<Xvfb> x;
  std::vector<std::string> env;
  if (onSway) {
    sway = std::make_unique<Sway>(SwayVersion::Lock, std::vector<OutputMode>{{1280, 720}});
    if (!sway->Running()) GTEST_SKIP() << "no headless sway 1.8.1: " << sway->Failure();
    env = sway->Environment();
  } else {
    x = std::make_unique<Xvfb>(1024, 768, kEndToEndFirstDisplay, kEndToEndLastDisplay);
    if (!x->Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x->Failure();
    env = SdlEnvironment(*x);
  }
  DruneService service;
  TempDir dir;
  const fs::path trace = dir.Path() / "trace.txt", log = dir.Path() / "drune.log";
  env.push_back(system.EnvironmentEntry());
  env.push_back("XDG_SESSION_ID=c1");
  Child drune({DRUNE_BIN, "--lock", "--windir=" + (dir.Path() / "w").string(),
               "--trace=" + trace.string()},
              env, log);
  ASSERT_TRUE(WaitForTrace(trace, "timer-set", drune, kStart)) << ReadFile(log);
  ASSERT_TRUE(logind.WaitForCalls("SetLockedHint", 1, kStart, session)) << ReadFile(log);
  EXPECT_EQ(logind.Calls("SetLockedHint", session),
            (std::vector<std::vector<std::string>>{{"true"}}));

  ASSERT_TRUE(logind.EmitSignal("org.freedesktop.login1.Session", "Unlock", "", "@av []", session))
      << logind.Error();
  EXPECT_EQ(drune.Wait(kEnd), std::optional<int>(0)) << ReadFile(log);
  EXPECT_NE(ReadFile(trace).find("unlock by=logind"), std::string::npos);
  if (sway) {
    const Image shot = sway->ShotWhen(
        [](const Image& s) { return !s.Empty() && s.At(640, 360) == kSwayBackground; }, kStart);
    EXPECT_EQ(shot.At(640, 360), kSwayBackground) << "the desktop is back";
  }
  EXPECT_EQ(logind.Calls("SetLockedHint", session),
            (std::vector<std::vector<std::string>>{{"true"}, {"false"}}));
}

INSTANTIATE_TEST_SUITE_P(Displays, LogindLock, ::testing::Values("sway", "x"));

}  // namespace
}  // namespace drune::testing

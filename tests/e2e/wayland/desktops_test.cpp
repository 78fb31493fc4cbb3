// drune on the desktops whose compositors let no client lock: GNOME (headless
// mutter, and gnome-shell 43 with its lock) and KDE (kwin_wayland 5.27 in a
// private Xvfb). The saver covers the monitor full screen with nothing over
// it, the configuration is a window of its true size, and where the saver
// would lock, the session goes to the desktop's own lock through logind: at
// the input that ends the saver, and at once when the saver loses the screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "e2e_support.h"
#include "headless_drawing.h"
#include "support/gnome.h"
#include "support/image_checks.h"
#include "support/kwin.h"
#include "support/wayland_probe.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Millis kStart(15000);
constexpr Millis kEnd(8000);

// The saver's tiles over all of the monitor: a tick's tiles and no black of
// the first present over half of it.
bool Tiled(const Image& s) {
  return !s.Empty() && TilePeriod(s, Whole(s)) != 0 &&
         Count(s, Whole(s), 0x000000) < s.width * s.height / 2;
}

class OnDesktop : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) PrintOutputAndTraceTail(log_, trace_);
  }

  std::unique_ptr<Child> Run(const std::vector<std::string>& env, const std::string& command,
                             std::vector<std::string> options = {}) {
    fs::create_directories(windir_);
    std::vector<std::string> args = {DRUNE_BIN, "--windir=" + windir_.string(),
                                     "--trace=" + trace_.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(command);
    return std::make_unique<Child>(args, env, log_);
  }
  void Protect() {
    fs::create_directories(windir_);
    WriteFile(windir_ / "CONTROL.INI",
              "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + e2e::StoredForm("secret") + "\n");
  }

  // The shot, with drune held still, against the headless drawing of the
  // tick it shows: pixel for pixel, so nothing (a dialog of the shell's) is over it.
  template <class Fixture>
  void ShowsTheSaverAlone(Fixture& desktop, Child& drune) {
    ASSERT_TRUE(Tiled(desktop.ShotWhen(Tiled, kStart))) << "the saver does not cover the monitor";
    drune.Signal(SIGSTOP);
    std::this_thread::sleep_for(Millis(150));
    const Image shot = desktop.Shot();
    drune.Signal(SIGCONT);
    ASSERT_TRUE(Tiled(shot));
    const int tick = (TilePeriod(shot, Whole(shot)) - 70) / 2 + 1;  // edges grow by 2 from 70
    const Drawing drawn = Headless("/s", "wait " + std::to_string(10 * tick), shot.width, shot.height);
    EXPECT_EQ(Differences(shot, drawn.screen, Whole(shot)), 0) << "tick " << tick;
  }

  // The configuration's dialog in a shot is its headless drawing, at its size.
  template <class Fixture>
  void ShowsTheConfigurationAtItsSize(Fixture& desktop) {
    const Drawing drawn = Headless("/c", "wait 50", desktop.Width(), desktop.Height());
    const std::optional<Area> dialog = RectOf(e2e::Dialog(drawn.dump, 2003));
    ASSERT_TRUE(dialog.has_value()) << drawn.dump;
    const Area caption = Box(drawn.screen, 0x000080);  // the active caption's navy
    ASSERT_GT(caption.right, 0);
    auto placed = [&](const Image& s) {
      const Area at = Box(s, 0x000080);
      if (at.Width() != caption.Width() || at.Height() != caption.Height()) return -1;
      return Differences(s, at.left - caption.left + dialog->left, at.top - caption.top + dialog->top,
                         drawn.screen, dialog->left, dialog->top, dialog->Width(), dialog->Height());
    };
    const Image shot = desktop.ShotWhen([&](const Image& s) { return placed(s) == 0; }, kStart);
    EXPECT_EQ(placed(shot), 0) << "the dialog is not shown at its size, active, as drawn headless";
  }

  TempDir dir_;
  fs::path windir_ = dir_.Path() / "windows", trace_ = dir_.Path() / "trace.txt",
           log_ = dir_.Path() / "drune.log";
};

// -- GNOME --

TEST_F(OnDesktop, MutterShowsTheSaverFullScreenAndTheConfigurationAtItsSize) {
  Gnome mutter(GnomeKind::Mutter, 800, 600);
  if (!mutter.Running()) GTEST_SKIP() << "no headless mutter: " << mutter.Failure();
  auto saver = Run(mutter.Environment(), "/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *saver, kStart)) << ReadFile(log_);
  ShowsTheSaverAlone(mutter, *saver);
  EXPECT_NE(ReadFile(log_).find("cannot lock the session"), std::string::npos) << ReadFile(log_);
  ASSERT_TRUE(mutter.TapKey(kKeyA)) << mutter.Error();
  EXPECT_EQ(saver->Wait(kEnd), std::optional<int>(0)) << "a key ends the unprotected saver";

  const auto exec = Clock::now();
  auto configuration = Run(mutter.Environment(), "/c");
  ShowsTheConfigurationAtItsSize(mutter);
  std::printf("mutter: the configuration's first frame %.0f ms after exec\n",
              std::chrono::duration<double, std::milli>(Clock::now() - exec).count());
  ASSERT_TRUE(mutter.TapKey(kKeyEnter)) << mutter.Error();
  EXPECT_EQ(configuration->Wait(kEnd), std::optional<int>(1)) << "Enter is the dialog's OK";
}

class ShellLock : public OnDesktop {
 protected:
  void SetUp() override {
    shell_ = std::make_unique<Gnome>(GnomeKind::Shell, 800, 600);
    if (!shell_->Running()) GTEST_SKIP() << "no headless gnome-shell: " << shell_->Failure();
    Protect();
    drune_ = Run(shell_->Environment(), "/s");
    ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune_, kStart)) << ReadFile(log_);
    ASSERT_TRUE(Tiled(shell_->ShotWhen(Tiled, kStart))) << "the saver does not cover the monitor";
    ASSERT_TRUE(shell_->Logind()->ClearCalls(c1_));
    EXPECT_EQ(shell_->Locked(), std::optional<bool>(false));
  }
  void LockedByTheShell() {
    EXPECT_TRUE(shell_->WaitForLocked(true, kEnd)) << shell_->Log();
    EXPECT_EQ(drune_->Wait(kEnd), std::optional<int>(0)) << "the saver ends once the desktop locked";
    EXPECT_EQ(shell_->Logind()->Calls("SetLockedHint", c1_),
              (std::vector<std::vector<std::string>>{{"true"}}))
        << "the shell's hint alone, never drune's";
    EXPECT_EQ(e2e::Events(ReadFile(trace_), "dialog-open").size(), 0u) << "drune's prompt showed";
  }

  std::unique_ptr<Gnome> shell_;
  std::unique_ptr<Child> drune_;
  const std::string c1_ = LogindMock::SessionPath("c1");
};

// Protected, the saver says the desktop's lock guards the session, and the
// input that ends it hands the session to gnome-shell's lock through logind.
TEST_F(ShellLock, InputHandsTheSessionToTheShellsLock) {
  const std::string said = ReadFile(log_);
  EXPECT_NE(said.find("the desktop's own lock guards the session"), std::string::npos) << said;
  ShowsTheSaverAlone(*shell_, *drune_);
  const auto input = Clock::now();
  ASSERT_TRUE(shell_->TapKey(kKeyA)) << shell_->Error();
  ASSERT_TRUE(shell_->Logind()->WaitForCalls("Lock", 1, kEnd, c1_)) << ReadFile(log_);
  std::printf("gnome-shell: from the input to Session.Lock %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - input).count());
  LockedByTheShell();
}

// Another window raised over the saver (it takes the activation) locks at once.
TEST_F(ShellLock, ARaisedWindowLocksAtOnce) {
  WaylandProbe probe(shell_->Environment(), "drune-probe", 0x20a040);
  ASSERT_TRUE(probe.Started());
  ASSERT_TRUE(shell_->Logind()->WaitForCalls("Lock", 1, kEnd, c1_)) << ReadFile(log_);
  EXPECT_NE(ReadFile(trace_).find("desktop-lock asked by=deactivation"), std::string::npos);
  LockedByTheShell();
}

// So does the shell's overview.
TEST_F(ShellLock, TheOverviewLocksAtOnce) {
  ASSERT_TRUE(shell_->SetOverviewActive(true));
  ASSERT_TRUE(shell_->Logind()->WaitForCalls("Lock", 1, kEnd, c1_)) << ReadFile(log_);
  LockedByTheShell();
}

// -- KDE --

TEST_F(OnDesktop, KwinShowsTheSaverAndTheConfigurationAndHandsTheSessionToItsLock) {
  Kwin kwin(800, 600);
  if (!kwin.Running()) GTEST_SKIP() << "no kwin_wayland: " << kwin.Failure();
  const auto exec = Clock::now();
  auto configuration = Run(kwin.Environment(), "/c");
  ShowsTheConfigurationAtItsSize(kwin);  // at 96 dpi: kwin's outputs say they are -1 mm across
  std::printf("kwin: the configuration's first frame %.0f ms after exec\n",
              std::chrono::duration<double, std::milli>(Clock::now() - exec).count());
  ASSERT_TRUE(kwin.Key("Return"));
  EXPECT_EQ(configuration->Wait(kEnd), std::optional<int>(1)) << "Enter is the dialog's OK";

  Protect();
  auto saver = Run(kwin.Environment(), "/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *saver, kStart)) << ReadFile(log_);
  ShowsTheSaverAlone(kwin, *saver);
  LogindMock& logind = *kwin.Logind();
  ASSERT_TRUE(logind.ClearCalls(Kwin::SessionPath()));
  ASSERT_TRUE(kwin.Key("a"));
  ASSERT_TRUE(logind.WaitForCalls("Lock", 1, kEnd, Kwin::SessionPath())) << ReadFile(log_);
  EXPECT_TRUE(WaitUntil([&] { return kwin.Locked() == std::optional<bool>(true); }, kEnd));
  EXPECT_EQ(saver->Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);
}

}  // namespace
}  // namespace drune::testing

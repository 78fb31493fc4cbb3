// drune's own windows under a private headless sway: the saver where the
// compositor cannot lock the session (sway 1.7), a full-screen window on
// every output showing its part of the one screen; and the configuration
// dialogs on both versions, each a window of its own (app_id drune) drawn as
// the headless platform draws it, active and following its keys.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "e2e_support.h"
#include "headless_drawing.h"
#include "support/image_checks.h"
#include "support/process.h"
#include "support/sway.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

constexpr Millis kStart(10000);
constexpr Millis kEnd(5000);

class WaylandWindows : public ::testing::Test {
 protected:
  bool Start(SwayVersion version, std::vector<OutputMode> outputs) {
    sway_ = std::make_unique<Sway>(version, std::move(outputs));
    if (!sway_->Running()) return false;
    fs::create_directories(windir_);
    return true;
  }

  void TearDown() override {
    if (HasFailure() && sway_) PrintOutputAndTraceTail(log_, trace_);
  }

  std::unique_ptr<Child> Run(const std::string& command, std::vector<std::string> env = {},
                             const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {DRUNE_BIN, "--windir=" + windir_.string(),
                                     "--trace=" + trace_.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(command);
    const std::vector<std::string> base = sway_->Environment();
    env.insert(env.begin(), base.begin(), base.end());
    return std::make_unique<Child>(args, env, log_);
  }

  // wtype's keys (its arguments, split at blanks), after a pause: keys sent
  // at once are often lost. True when wtype ran.
  bool Keys(const std::string& wtypeArgs) {
    std::vector<std::string> args = {"wtype", "-s", "150"};
    std::istringstream words(wtypeArgs);
    for (std::string word; words >> word;) args.push_back(word);
    Child wtype(args, sway_->Environment());
    return wtype.Wait(kEnd) == std::optional<int>(0);
  }

  // drune's windows on the compositor, once there are `n`.
  std::vector<SwayWindow> WaitForWindows(std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + kStart;
    std::vector<SwayWindow> mine;
    for (;;) {
      mine.clear();
      for (const SwayWindow& w : sway_->Windows())
        if (w.appId == "drune") mine.push_back(w);
      if (mine.size() >= n || std::chrono::steady_clock::now() > until) return mine;
      std::this_thread::sleep_for(Millis(50));
    }
  }

  std::unique_ptr<Sway> sway_;
  TempDir dir_;
  fs::path windir_ = dir_.Path() / "windows", trace_ = dir_.Path() / "trace.txt",
           log_ = dir_.Path() / "drune.log";
};

// sway 1.7 cannot lock the session: the saver falls back to SDL and covers
// both outputs, each with its part of the tiles of a tick, pixel for pixel
// what the headless platform draws on a screen of their union.
TEST_F(WaylandWindows, TheSaverCoversEveryOutputWhereTheSessionCannotBeLocked) {
  if (!Start(SwayVersion::Debian, {{1280, 720}, {800, 600}}))
    GTEST_SKIP() << "no headless sway 1.7: " << sway_->Failure();
  auto drune = Run("/s", {}, {"--trace-gdi"});
  ASSERT_TRUE(WaitForTrace(trace_, " blt ", *drune, kStart)) << ReadFile(log_);
  EXPECT_NE(ReadFile(log_).find("cannot lock the session"), std::string::npos);
  EXPECT_NE(ReadFile(trace_).find("class=\"WindowsScreenSaverClass\" rect=0,0,2080,720"),
            std::string::npos)
      << "the screen is both outputs together";

  // A full-screen window of drune's on each output.
  const std::vector<SwayWindow> windows = WaitForWindows(2);
  ASSERT_EQ(windows.size(), 2u);
  std::vector<std::vector<int>> placed;
  for (const SwayWindow& w : windows) {
    EXPECT_TRUE(w.fullscreen);
    placed.push_back({w.x, w.y, w.width, w.height});
  }
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed, (std::vector<std::vector<int>>{{0, 0, 1280, 720}, {1280, 0, 800, 600}}));

  // Both show tiles (not the black of the first present), and sway's
  // background nowhere.
  const Area first{0, 0, 1280, 720}, second{1280, 0, 2080, 600};
  auto tiled = [](const Image& s, const Area& a) {
    return TilePeriod(s, a) != 0 && Count(s, a, kSwayBackground) == 0 &&
           Count(s, a, 0x000000) < a.Width() * a.Height() / 2;
  };
  auto covered = [&](const Image& s) {
    return s.width == 2080 && s.height == 720 && tiled(s, first) && tiled(s, second);
  };
  ASSERT_TRUE(covered(sway_->ShotWhen(covered, kStart))) << "an output shows no tiles";

  // A frame with drune held still; each window shows what it committed last,
  // which may be a tick apart from the other's.
  drune->Signal(SIGSTOP);
  std::this_thread::sleep_for(Millis(100));
  const Image shot = sway_->Shot();
  drune->Signal(SIGCONT);
  ASSERT_TRUE(covered(shot));
  for (const Area& part : {first, second}) {
    const int edge = TilePeriod(shot, part);
    const int tick = (edge - 70) / 2 + 1;  // edges grow by 2 from 70 on tick 1
    const Drawing drawn = Headless("/s", "wait " + std::to_string(10 * tick), 2080, 720);
    ASSERT_FALSE(drawn.screen.Empty());
    EXPECT_EQ(Differences(shot, part.left, part.top, drawn.screen, part.left, part.top,
                          part.Width(), part.Height()),
              0)
        << "the output at " << part.left << "," << part.top << " (tick " << tick << ")";
  }

  // A key ends it.
  ASSERT_TRUE(Keys("x"));
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);
  EXPECT_NE(ReadFile(trace_).find("exit value=0"), std::string::npos);
}

// The password prompt of a protected saver comes up centred on the primary
// output (SDL's first display, the platform's primary monitor) while the
// other keeps its tiles; the password typed into it ends the saver.
TEST_F(WaylandWindows, ThePromptIsCentredOnThePrimaryOutput) {
  if (!Start(SwayVersion::Debian, {{1280, 720}, {800, 600}}))
    GTEST_SKIP() << "no headless sway 1.7: " << sway_->Failure();
  WriteFile(windir_ / "CONTROL.INI",
            "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + e2e::StoredForm("secret") + "\n");
  auto drune = Run("/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStart)) << ReadFile(log_);
  ASSERT_EQ(WaitForWindows(2).size(), 2u);
  ASSERT_TRUE(Keys("x"));
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2001", *drune, kStart));

  // The prompt's caption bar is the only navy on the screen.
  const Area second{1280, 0, 2080, 600};
  auto caption = [](const Image& s) { return Box(s, 0x000080); };
  const Image shot = sway_->ShotWhen(
      [&](const Image& s) { return caption(s).right > 0 && Count(s, second, kSwayBackground) == 0; },
      kStart);
  const Area bar = caption(shot);
  ASSERT_GT(bar.right, 0) << "no prompt on the screen";
  EXPECT_LE(bar.right, 1280) << "the prompt is whole on the primary output";
  EXPECT_NEAR((bar.left + bar.right) / 2.0, 640.0, 2.0);
  EXPECT_EQ(Count(shot, second, kSwayBackground), 0) << "the other output keeps the saver";
  EXPECT_EQ(Count(shot, second, 0x000080), 0);

  ASSERT_TRUE(Keys("secret -k Return"));
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);
}

class WaylandDialogs : public WaylandWindows, public ::testing::WithParamInterface<SwayVersion> {};

// The configuration dialog is a window of its own (app_id drune), floating at
// the dialog's size, drawn pixel for pixel as the headless platform draws it:
// active (the compositor activates it), its focus rectangle moving with Tab.
// wtype's keys work it; Change Password opens a window of its own over it.
TEST_P(WaylandDialogs, ConfigurationShowsAndItsKeysWork) {
  if (!Start(GetParam(), {{1280, 720}}))
    GTEST_SKIP() << "no headless sway " << ToString(GetParam()) << ": " << sway_->Failure();
  const Drawing configuration = Headless("/c", "wait 50", 1280, 720);
  const std::optional<Area> dialog = RectOf(e2e::Dialog(configuration.dump, 2003));
  ASSERT_TRUE(dialog.has_value()) << configuration.dump;
  ASSERT_FALSE(configuration.screen.Empty());

  const auto exec = std::chrono::steady_clock::now();
  auto drune = Run("/c");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", *drune, kStart)) << ReadFile(log_);

  std::vector<SwayWindow> windows = WaitForWindows(1);
  ASSERT_EQ(windows.size(), 1u) << "no window of drune's";
  const SwayWindow w = windows[0];
  EXPECT_FALSE(w.fullscreen);
  ASSERT_EQ(w.width, dialog->Width()) << "the window floats at the dialog's size";
  ASSERT_EQ(w.height, dialog->Height());
  auto differences = [&](const Image& shot) {
    return Differences(shot, w.x, w.y, configuration.screen, dialog->left, dialog->top, w.width,
                       w.height);
  };
  const Image shot = sway_->ShotWhen([&](const Image& s) { return differences(s) == 0; }, kStart);
  ASSERT_FALSE(shot.Empty());
  EXPECT_EQ(differences(shot), 0) << "the dialog's window is not its headless drawing (active)";
  std::printf("%s: the configuration's first frame %.0f ms after exec\n", ToString(GetParam()),
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - exec).count());

  // Tab moves the focus rectangle on, past the disabled "Change Password" to
  // "Use Password", as the headless platform draws it.
  ASSERT_TRUE(Keys("-k Tab"));
  const Drawing tabbed = Headless("/c", "key Tab\nwait 50", 1280, 720);
  auto tabDifferences = [&](const Image& s) {
    return Differences(s, w.x, w.y, tabbed.screen, dialog->left, dialog->top, w.width, w.height);
  };
  EXPECT_EQ(tabDifferences(sway_->ShotWhen([&](const Image& s) { return tabDifferences(s) == 0; },
                                           kStart)),
            0)
      << "the focus did not move with Tab";

  // A drag by the caption moves the window (the compositor's own move), and
  // it shows the same there.
  const int grabX = w.x + w.width / 2, grabY = w.y + 10;  // the middle of its caption
  ASSERT_TRUE(sway_->Drag(grabX, grabY, grabX + 150, grabY + 80));
  SwayWindow moved = w;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::vector<SwayWindow> now = WaitForWindows(1);
        if (now.size() == 1) moved = now[0];
        return moved.x == w.x + 150 && moved.y == w.y + 80;
      },
      kEnd))
      << "the drag from " << grabX << "," << grabY << " left the window at " << moved.x << ","
      << moved.y << ", not " << w.x + 150 << "," << w.y + 80;
  auto movedDifferences = [&](const Image& s) {
    return Differences(s, w.x + 150, w.y + 80, tabbed.screen, dialog->left, dialog->top, w.width,
                       w.height);
  };
  EXPECT_EQ(movedDifferences(sway_->ShotWhen(
                [&](const Image& s) { return movedDifferences(s) == 0; }, kStart)),
            0)
      << "the moved window does not show the dialog";

  // Space checks it, Shift+Tab goes back to the button it enabled, Space presses it.
  ASSERT_TRUE(Keys("-k space -P Shift_L -k Tab -p Shift_L -k space"));
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2000", *drune, kEnd));
  windows = WaitForWindows(2);
  ASSERT_EQ(windows.size(), 2u) << "Change Password has no window of its own";
  const Drawing nested =
      Headless("/c", "key Tab Space Shift+Tab Space\nwait 50", 1280, 720);
  const std::optional<Area> change = RectOf(e2e::Dialog(nested.dump, 2000));
  ASSERT_TRUE(change.has_value()) << nested.dump;
  const auto other = std::find_if(windows.begin(), windows.end(), [&](const SwayWindow& v) {
    return v.width == change->Width() && v.height == change->Height();
  });
  ASSERT_NE(other, windows.end()) << "no window of Change Password's size";
  const Image second = sway_->ShotWhen(
      [&](const Image& s) {
        return Differences(s, other->x, other->y, nested.screen, change->left, change->top,
                           other->width, other->height) == 0;
      },
      kStart);
  EXPECT_EQ(Differences(second, other->x, other->y, nested.screen, change->left, change->top,
                        other->width, other->height),
            0)
      << "Change Password's window is not its headless drawing";

  // Escape closes it; Enter on the focused "Change Password" opens it again;
  // Escape, then Shift+Tab back to OK and Enter end the configuration with
  // "Use Password" checked (OK: 1).
  ASSERT_TRUE(Keys("-k Escape"));
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-end template=2000", *drune, kEnd, 1));
  ASSERT_TRUE(Keys("-k Return"));
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2000", *drune, kEnd, 2))
      << "Enter did not open it again";
  ASSERT_TRUE(Keys("-k Escape"));
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-end template=2000", *drune, kEnd, 2));
  ASSERT_TRUE(Keys("-P Shift_L -k Tab -p Shift_L -k Return"));
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(1)) << ReadFile(log_);
  EXPECT_NE(ReadFile(windir_ / "CONTROL.INI").find("PWProtected=1"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothSways, WaylandDialogs,
                         ::testing::Values(SwayVersion::Debian, SwayVersion::Lock),
                         [](const ::testing::TestParamInfo<SwayVersion>& p) {
                           return std::string(p.param == SwayVersion::Debian ? "Sway17" : "Sway181");
                         });

// SDL serves X11 alone: asked for on a Wayland session without an X
// display, it says why in one line and ends with status 4.
TEST_F(WaylandWindows, SdlWithoutAnXDisplayIsAClearError) {
  if (!Start(SwayVersion::Lock, {{1280, 720}}))
    GTEST_SKIP() << "no headless sway 1.8.1: " << sway_->Failure();
  for (const char* command : {"/c", "/s"}) {
    fs::remove(log_);
    auto drune = Run(command, {}, {"--backend=sdl"});
    EXPECT_EQ(drune->Wait(kStart), std::optional<int>(4)) << command;
    const std::string said = ReadFile(log_);
    EXPECT_EQ(said.rfind("drune: cannot open the display (", 0), 0u) << said;
    EXPECT_NE(said.find("DISPLAY names none"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

}  // namespace
}  // namespace drune::testing

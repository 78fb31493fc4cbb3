// Two monitors side by side: on a private Xvfb (RandR monitors, which X
// clients see as Xinerama heads), the primary on the right, and on a Xephyr
// with two screens inside it. The saver covers both, and the password prompt
// appears whole on the primary, centred there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "e2e_support.h"
#include "support/xvfb.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 2000;
constexpr int kHeight = 800;
constexpr int kSplit = 1000;  // the left monitor's width

// Whether the password prompt's caption bar (the only navy) is on the screen.
bool HasCaption(const Image& screen) {
  for (int yy = 0; yy < screen.height; ++yy)
    for (int xx = 0; xx < screen.width; ++xx)
      if (screen.At(xx, yy) == 0x000080) return true;
  return false;
}

TEST(Monitors, SaverCoversBothAndThePromptIsCentredOnThePrimary) {
  Xvfb x(kWidth, kHeight, kEndToEndFirstDisplay, kEndToEndLastDisplay);
  if (!x.Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x.Failure();
  ASSERT_EQ(x.Run("xrandr --setmonitor left 1000/264x800/212+0+0 screen >/dev/null"), 0);
  ASSERT_EQ(x.Run("xrandr --setmonitor '*right' 1000/264x800/212+1000+0 none >/dev/null"), 0);

  TempDir dir;
  const fs::path windir = dir.Path() / "windows", trace = dir.Path() / "trace.txt";
  fs::create_directories(windir);
  WriteFile(windir / "CONTROL.INI",
            "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + e2e::StoredForm("secret") + "\n");
  x.Run("xdotool mousemove 1500 400");
  Child drune({DRUNE_BIN, "--backend=sdl", "--windir=" + windir.string(),
               "--trace=" + trace.string(), "/s"},
              SdlEnvironment(x), dir.Path() / "drune.log");
  ASSERT_TRUE(WaitForTrace(trace, "timer-set", drune, Millis(10000))) << ReadFile(dir.Path() / "drune.log");

  const TopWindow top = FullScreenWindow(x, kWidth, kHeight);
  EXPECT_NE(top.id, 0u) << "the saver's window covers both monitors";

  x.Run("xdotool key a");
  ASSERT_TRUE(WaitForTrace(trace, "dialog-open template=2001", drune, Millis(10000)));
  // The prompt's caption bar is the only navy on the screen.
  const Image screen = ScreenShotWhen(x, kWidth, kHeight, HasCaption, Millis(10000));
  ASSERT_FALSE(screen.Empty());
  int left = kWidth, right = -1, top_ = kHeight, bottom = -1;
  std::set<std::uint32_t> leftColours;
  for (int yy = 0; yy < kHeight; ++yy)
    for (int xx = 0; xx < kWidth; ++xx) {
      const std::uint32_t p = screen.At(xx, yy);
      if (xx < kSplit && leftColours.size() < 8) leftColours.insert(p);
      if (p != 0x000080) continue;
      left = std::min(left, xx), right = std::max(right, xx);
      top_ = std::min(top_, yy), bottom = std::max(bottom, yy);
    }
  ASSERT_GE(right, 0) << "no prompt on the screen";
  EXPECT_GE(left, kSplit) << "the prompt is whole on the primary monitor";
  EXPECT_NEAR((left + right + 1) / 2.0, kSplit + (kWidth - kSplit) / 2.0, 2.0);
  EXPECT_GE(leftColours.size(), 4u) << "the tiles are drawn on the left monitor too";

  x.Run("xdotool type secret");
  x.Run("xdotool key Return");
  EXPECT_EQ(drune.Wait(Millis(10000)), std::optional<int>(0));
}

// A Xephyr of two 640x480 heads side by side (Xinerama), inside the Xvfb.
TEST(Monitors, XephyrsTwoHeadsAreBothCoveredAndThePromptIsOnTheFirst) {
  Xvfb x(1400, 600, kEndToEndFirstDisplay, kEndToEndLastDisplay);
  if (!x.Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x.Failure();
  if (std::system("command -v Xephyr >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xephyr is not installed (scripts/setup.sh installs it)";
  // From the top of the tests' range down, where the Xvfbs of other tests start last.
  std::unique_ptr<Child> xephyr;
  std::string nested;
  for (int n = kEndToEndLastDisplay; n > kEndToEndFirstDisplay && nested.empty(); --n) {
    if (DisplayTaken(n)) continue;
    const std::string display = ":" + std::to_string(n);
    xephyr = std::make_unique<Child>(
        std::vector<std::string>{"Xephyr", display, "-screen", "640x480", "-screen", "640x480",
                                 "+xinerama", "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{"DISPLAY=" + x.Display()});
    for (int i = 0; i < 50 && xephyr->Running(); ++i) {
      if (x.Run("DISPLAY=" + display + " xdpyinfo >/dev/null 2>&1") == 0) {
        nested = display;
        break;
      }
      std::this_thread::sleep_for(Millis(100));
    }
  }
  if (nested.empty()) GTEST_SKIP() << "Xephyr could not start inside the Xvfb";
  const std::string on = "DISPLAY=" + nested + " ";

  TempDir dir;
  const fs::path windir = dir.Path() / "windows", trace = dir.Path() / "trace.txt";
  fs::create_directories(windir);
  WriteFile(windir / "CONTROL.INI",
            "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + e2e::StoredForm("secret") + "\n");
  Child drune({DRUNE_BIN, "--windir=" + windir.string(), "--trace=" + trace.string(), "/s"},
              {"DISPLAY=" + nested, "ASAN_OPTIONS=detect_leaks=0"}, dir.Path() / "drune.log");
  ASSERT_TRUE(WaitForTrace(trace, "timer-set", drune, Millis(10000))) << ReadFile(dir.Path() / "drune.log");
  EXPECT_NE(ReadFile(trace).find("rect=0,0,1280,480"), std::string::npos) << "covers both heads";

  x.Run(on + "xdotool mousemove 320 240 key a");
  ASSERT_TRUE(WaitForTrace(trace, "dialog-open template=2001", drune, Millis(10000)));
  const Image screen = ScreenShotWhen(x, 1280, 480, HasCaption, Millis(10000), nested);
  ASSERT_FALSE(screen.Empty());
  int left = 1280, right = -1, tiled = 0;
  for (int yy = 0; yy < 480; ++yy)
    for (int xx = 0; xx < 1280; ++xx) {
      const std::uint32_t p = screen.At(xx, yy);
      if (xx >= 640 && p == 0xFFFF00) ++tiled;  // the sun, on the second head
      if (p != 0x000080) continue;              // the prompt's caption bar
      left = std::min(left, xx), right = std::max(right, xx);
    }
  ASSERT_GE(right, 0) << "no prompt on the screen";
  EXPECT_LT(right, 640) << "the prompt is whole on the first head";
  EXPECT_NEAR((left + right + 1) / 2.0, 320.0, 2.0);
  EXPECT_GT(tiled, 0) << "the tiles are drawn on the second head too";

  x.Run(on + "xdotool type secret");
  x.Run(on + "xdotool key Return");
  EXPECT_EQ(drune.Wait(Millis(10000)), std::optional<int>(0));
}

}  // namespace
}  // namespace drune::testing

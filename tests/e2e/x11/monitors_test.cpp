// Two monitors side by side: on a private Xvfb (RandR monitors, which X
// clients see as Xinerama heads), the primary on the right, and on a Xephyr
// with two screens inside it. The saver covers both, and the password prompt
// appears whole on the primary, centred there. The screen changing under the
// running saver: monitors set on the Xvfb, and a resizable Xephyr given new
// sizes (RandR); the saver follows each.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "e2e_support.h"
#include "support/image_checks.h"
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

// The columns the prompt's caption bar spans on the screen; right < left when
// there is none.
struct Span {
  int left = 0, right = -1;
  double Middle() const { return (left + right + 1) / 2.0; }
};
Span CaptionSpan(const Image& screen) {
  Span span{screen.width, -1};
  for (int yy = 0; yy < screen.height; ++yy)
    for (int xx = 0; xx < screen.width; ++xx)
      if (screen.At(xx, yy) == 0x000080) span = {std::min(span.left, xx), std::max(span.right, xx)};
  return span;
}

// A protected saver ("secret") on `display` (":N"), its trace and output in `dir`.
std::unique_ptr<Child> ProtectedSaver(const TempDir& dir, const std::string& display) {
  const fs::path windir = dir.Path() / "windows";
  fs::create_directories(windir);
  WriteFile(windir / "CONTROL.INI",
            "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + e2e::StoredForm("secret") + "\n");
  return std::make_unique<Child>(
      std::vector<std::string>{DRUNE_BIN, "--backend=sdl", "--windir=" + windir.string(),
                               "--trace=" + (dir.Path() / "trace.txt").string(), "/s"},
      std::vector<std::string>{"DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"},
      dir.Path() / "drune.log");
}

// Waits until the child of the root `id` has `geometry` ("WxH+X+Y"); false
// after ten seconds.
bool TakesGeometry(const Xvfb& x, unsigned long id, const std::string& geometry,
                   const std::string& nested = "") {
  for (int i = 0; i < 100; ++i) {
    if (ChildGeometry(x, id, nested) == geometry) return true;
    std::this_thread::sleep_for(Millis(100));
  }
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
  // The prompt's caption bar is the only navy on the screen. A key early in the
  // run may bring the prompt up before the first tiles: the shot waits for both.
  const auto promptAndTiles = [](const Image& s) {
    std::set<std::uint32_t> colours;
    for (int yy = 0; yy < s.height && colours.size() < 4; ++yy)
      for (int xx = 0; xx < kSplit && colours.size() < 4; ++xx) colours.insert(s.At(xx, yy));
    return HasCaption(s) && colours.size() >= 4;
  };
  const Image screen = ScreenShotWhen(x, kWidth, kHeight, promptAndTiles, Millis(10000));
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
  const Xephyr xephyr(x, {"-screen", "640x480", "-screen", "640x480", "+xinerama"});
  if (!xephyr.Running()) GTEST_SKIP() << "Xephyr could not start inside the Xvfb";
  const std::string nested = xephyr.Display();
  const std::string on = xephyr.On();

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
  // The first tiles may come after the prompt.
  const auto promptAndSun = [](const Image& s) {
    return HasCaption(s) && Count(s, {640, 0, 1280, 480}, 0xFFFF00) > 0;
  };
  const Image screen = ScreenShotWhen(x, 1280, 480, promptAndSun, Millis(10000), nested);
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

// Monitors set while the saver runs: first one on the right alone (the
// saver's window moves there and shrinks to it), then one on the left as
// well, the right one still the primary: the saver covers both again, and
// the prompt comes up centred on the primary.
TEST(Monitors, SetWhileTheSaverRunsTheyAreFollowed) {
  Xvfb x(kWidth, kHeight, kEndToEndFirstDisplay, kEndToEndLastDisplay);
  if (!x.Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x.Failure();
  TempDir dir;
  const fs::path trace = dir.Path() / "trace.txt";
  x.Run("xdotool mousemove 1500 400");
  const std::unique_ptr<Child> drune = ProtectedSaver(dir, x.Display());
  ASSERT_TRUE(WaitForTrace(trace, "timer-set", *drune, Millis(10000)))
      << ReadFile(dir.Path() / "drune.log");
  const unsigned long id = FullScreenWindow(x, kWidth, kHeight).id;
  ASSERT_NE(id, 0u);

  ASSERT_EQ(x.Run("xrandr --setmonitor '*right' 1000/264x800/212+1000+0 screen >/dev/null"), 0);
  EXPECT_TRUE(TakesGeometry(x, id, "1000x800+1000+0")) << ChildGeometry(x, id);
  ASSERT_EQ(x.Run("xrandr --setmonitor left 1000/264x800/212+0+0 none >/dev/null"), 0);
  EXPECT_TRUE(TakesGeometry(x, id, "2000x800+0+0")) << ChildGeometry(x, id);
  EXPECT_TRUE(FullScreenWindow(x, kWidth, kHeight).topOfStack);

  x.Run("xdotool key a");
  ASSERT_TRUE(WaitForTrace(trace, "dialog-open template=2001", *drune, Millis(10000)));
  const Image screen = ScreenShotWhen(x, kWidth, kHeight, HasCaption, Millis(10000));
  const Span caption = CaptionSpan(screen);
  ASSERT_GE(caption.right, 0) << "no prompt on the screen";
  EXPECT_GE(caption.left, kSplit) << "the prompt is whole on the primary monitor";
  EXPECT_NEAR(caption.Middle(), kSplit + (kWidth - kSplit) / 2.0, 2.0);

  x.Run("xdotool type secret");
  x.Run("xdotool key Return");
  EXPECT_EQ(drune->Wait(Millis(10000)), std::optional<int>(0));
}

// A Xephyr whose screen RandR resizes, inside the Xvfb, with a window of the
// desktop where only the largest size reaches. After each `xrandr -s` the
// saver's window covers the new screen from the top of the stack, nothing of
// the desktop's window shows, and the prompt is centred on the screen.
TEST(Monitors, TheSaverFollowsTheScreenThroughRandRSizes) {
  Xvfb x(1700, 1300, kEndToEndFirstDisplay, kEndToEndLastDisplay);
  if (!x.Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x.Failure();
  const Xephyr xephyr(x, {"-screen", "1024x768", "-resizeable"});
  if (!xephyr.Running())
    GTEST_SKIP() << "Xephyr could not start inside the Xvfb (scripts/setup.sh installs it)";
  const std::string nested = xephyr.Display();
  TempDir dir;
  constexpr std::uint32_t kDesktop = 0x123456;
  const fs::path ready = dir.Path() / "desktop.txt";
  Child desktop({DRUNE_X_CLIENT, "host", ready.string(), "200x150+1300+1000", "123456"},
                {"DISPLAY=" + nested});
  ASSERT_TRUE(WaitForTrace(ready, "ready", desktop, Millis(10000)));

  const fs::path trace = dir.Path() / "trace.txt";
  const std::unique_ptr<Child> drune = ProtectedSaver(dir, nested);
  ASSERT_TRUE(WaitForTrace(trace, "timer-set", *drune, Millis(10000)))
      << ReadFile(dir.Path() / "drune.log");
  const unsigned long id = FullScreenWindow(x, 1024, 768, nested).id;
  ASSERT_NE(id, 0u);

  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1600, 1200}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(size);
    ASSERT_EQ(x.Run(xephyr.On() + "xrandr -s " + size + " 2>/dev/null"), 0);
    EXPECT_TRUE(TakesGeometry(x, id, size + "+0+0", nested)) << ChildGeometry(x, id, nested);
    EXPECT_TRUE(FullScreenWindow(x, w, h, nested).topOfStack);
    const Image shot = ScreenShotWhen(
        x, w, h, [&](const Image& s) { return Count(s, Whole(s), kDesktop) == 0; }, Millis(10000),
        nested);
    ASSERT_FALSE(shot.Empty());
    EXPECT_EQ(Count(shot, Whole(shot), kDesktop), 0) << "the desktop's window shows";
  }

  x.Run(xephyr.On() + "xdotool mousemove 800 600 key a");
  ASSERT_TRUE(WaitForTrace(trace, "dialog-open template=2001", *drune, Millis(10000)));
  const Image screen = ScreenShotWhen(x, 1600, 1200, HasCaption, Millis(10000), nested);
  const Span caption = CaptionSpan(screen);
  ASSERT_GE(caption.right, 0) << "no prompt on the screen";
  EXPECT_NEAR(caption.Middle(), 800.0, 2.0);

  x.Run(xephyr.On() + "xdotool type secret");
  x.Run(xephyr.On() + "xdotool key Return");
  EXPECT_EQ(drune->Wait(Millis(10000)), std::optional<int>(0));
}

}  // namespace
}  // namespace drune::testing

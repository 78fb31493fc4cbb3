// drune on an X server whose own screen saver comes on (Xvfb -s 1: after a
// minute without input): while the server's saver covers the screen nothing
// is presented, no tick is drawn and drune sleeps; after the key that ends it
// the drawing goes on from the moment it stopped. Takes over a minute.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "real_screen.h"
#include "tick_drawings.h"
#include "support/image_checks.h"
#include "support/process.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace drune::xvfb_e2e {
namespace {

using Clock = std::chrono::steady_clock;

class ServerSaver : public RealScreen {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer(kWidth, kHeight, kFirstDisplay, kLastDisplay, {"-s", "1"});
  }
};

// Whether the server's own saver is on, as the extension says.
bool ServerSaverOn(const XServer& x) {
  Display* d = XOpenDisplay(x.Display().c_str());
  if (d == nullptr) return false;
  bool on = false;
  if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
    on = XScreenSaverQueryInfo(d, DefaultRootWindow(d), info) && info->state == ScreenSaverOn;
    XFree(info);
  }
  XCloseDisplay(d);
  return on;
}

TEST_F(ServerSaver, UnderTheServersSaverNothingRunsAndTheDrawingGoesOnFromWhereItStopped) {
  fs::create_directories(windir_);
  // Protected, so that the key that ends the server's saver opens the prompt
  // instead of ending the run.
  WriteFile(windir_ / "CONTROL.INI",
            "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + StoredForm("secret") + "\n");
  // The server's saver comes on a minute after this last input. drune starts
  // 4 s later, so that it comes some 5500 ticks in, while the tiles zoom: a
  // key while the saver holds its picture (the last quarter of each 1024
  // ticks) blacks the screen until the tiles start again, on every platform.
  Xdotool("mousemove " + std::to_string(kWidth / 2) + " " + std::to_string(kHeight / 2));
  std::this_thread::sleep_for(Millis(4000));
  Child drune({DRUNE_BIN, "--backend=sdl", "--windir=" + windir_.string(), "--fps",
               "--trace=" + trace_.string(), "--trace-gdi", "--", "/s"},
              SdlEnvironment(X()), log_);
  ASSERT_TRUE(WaitForTrace(trace_, "presents=", drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(drune));

  // Xvfb blanks nothing it shows, so the screen keeps the last picture presented.
  const auto giveUp = Clock::now() + std::chrono::seconds(100);
  while (Clock::now() < giveUp && !ServerSaverOn(X())) std::this_thread::sleep_for(Millis(100));
  ASSERT_TRUE(ServerSaverOn(X())) << "the server's own saver did not come on";
  const auto darkFrom = Clock::now();
  std::this_thread::sleep_for(Millis(500));
  const Image still = ScreenShot(X(), kWidth, kHeight);

  // Meanwhile drune sleeps: what it uses of a core over four seconds.
  const std::optional<double> share = CpuShare(drune.Pid(), Millis(4000));
  ASSERT_TRUE(share);
  std::printf("drune under the server's saver: %.3f %% of a core\n", *share * 100);
  RecordProperty("dark_cpu_percent", std::to_string(*share * 100));
  EXPECT_LT(*share, 0.01);

  const Image later = ScreenShot(X(), kWidth, kHeight);
  ASSERT_FALSE(still.Empty() || later.Empty());
  EXPECT_EQ(Differences(still, later, Whole(still)), 0) << "a present under the server's saver";
  ASSERT_TRUE(drune.Running());
  ASSERT_TRUE(ServerSaverOn(X()));

  const auto keyAt = Clock::now();
  Xdotool("key x");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2001", drune, kEndTimeout));

  // The prompt as the headless platform draws it, but for its field (the caret).
  const Headless prompt = HeadlessRun("/s", "key X\nwait 50");
  const auto box = DumpedRect(prompt.dump, {"template=2001"});
  const auto field = DumpedRect(prompt.dump, {"class=\"EDIT\""});
  ASSERT_TRUE(box && field);
  const Rect r = *box, f = *field;
  auto promptDifferences = [&](const Image& s) {
    return Differences(s, prompt.screen, {r.left, r.top, r.right, f.top}) +
           Differences(s, prompt.screen, {r.left, f.bottom, r.right, r.bottom});
  };
  ASSERT_FALSE(ScreenShotWhen(
                   X(), kWidth, kHeight, [&](const Image& s) { return promptDifferences(s) == 0; },
                   Millis(10000))
                   .Empty());
  drune.Signal(SIGSTOP);
  const auto wokenAt = Clock::now();
  const Image woken = ScreenShot(X(), kWidth, kHeight);
  drune.Signal(SIGCONT);
  ASSERT_FALSE(woken.Empty());
  EXPECT_EQ(promptDifferences(woken), 0);

  // The run's clock at the key (the prompt's opening, a little after it) and
  // at the start of the dark.
  const std::vector<std::string> lines = ReadLines(trace_);
  const long keyTrace = e2e::FirstAt(lines, "dialog-open template=2001");
  ASSERT_GE(keyTrace, 0);
  auto ms = [](auto d) { return static_cast<long>(std::chrono::duration_cast<Millis>(d).count()); };
  const long darkTrace = keyTrace - ms(keyAt - darkFrom);

  EXPECT_EQ(e2e::BlitsBetween(lines, darkTrace + 300, keyTrace - 300), 0)
      << "ticks drew under the server's saver";

  // Which ticks the still picture and the woken one show, outside the prompt
  // and the rate display, among the headless drawings of the ticks the rate
  // lines allow: from the last line before the dark to the end of the run.
  const std::vector<e2e::RateLine> rates = e2e::RateLines(trace_);
  ASSERT_FALSE(rates.empty());
  const int low = static_cast<int>(std::floor(e2e::TicksUpTo(rates, darkTrace))) - 3;
  const int high = static_cast<int>(std::ceil(e2e::TicksUpTo(rates, rates.back().at))) + 130;
  ASSERT_GT(low, 5000) << "over a minute of ticks";
  const e2e::TickDrawings drawings(dir_.Path() / "ticks", kWidth, kHeight, low, high);
  ASSERT_EQ(drawings.Failure(), "");
  const Rect rate{0, 0, 200, 100};
  auto same = [&](const Image& a, const Image& b) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (!r.Contains(x, y) && !rate.Contains(x, y) && a.At(x, y) != b.At(x, y)) return false;
    return true;
  };
  const std::vector<int> paused = drawings.Shown(still, same), goneOn = drawings.Shown(woken, same);
  // From the still picture to the woken one the saver went on only for the
  // time from the key to the shot: a tick each 10 ms at most, a few to spare.
  const int since = static_cast<int>(ms(wokenAt - keyAt) / 10) + 5;
  EXPECT_TRUE(e2e::InStep(paused, goneOn, since))
      << "ticks " << low << ".." << high << ": the still screen shows " << e2e::Listed(paused)
      << ", the woken one " << e2e::Listed(goneOn) << ", " << since << " ticks at most after it";
}

}  // namespace
}  // namespace drune::xvfb_e2e

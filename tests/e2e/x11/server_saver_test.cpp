// drune on an X server whose own screen saver comes on (Xvfb -s 1: after a
// minute without input): while the server's saver covers the screen nothing
// is presented, the ticks go on, and the first present after a key ends it
// shows the drawing of that moment. Takes over a minute.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "real_screen.h"
#include "support/image_checks.h"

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

// The rate display's trace lines: when (the run's clock), and per second
// over the second before it.
struct RateLine {
  long at = 0;
  double ticks = 0;
  double presents = 0;
};

std::vector<RateLine> RateLines(const fs::path& trace) {
  std::vector<RateLine> out;
  for (const auto& line : ReadLines(trace)) {
    if (line.find(" rate ") == std::string::npos) continue;
    out.push_back({std::stol(line), std::stod(Field(line, "ticks")), std::stod(Field(line, "presents"))});
  }
  return out;
}

// Ticks so far at each rate line: what each line's rate adds over its interval.
double TicksUpTo(const std::vector<RateLine>& lines, long at) {
  double ticks = 0;
  long from = 0;
  for (const RateLine& l : lines) {
    if (l.at > at) break;
    ticks += l.ticks * static_cast<double>(l.at - from) / 1000;
    from = l.at;
  }
  return ticks;
}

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

TEST_F(ServerSaver, NothingIsPresentedUnderTheServersSaverAndTheWakingFrameIsOfItsMoment) {
  fs::create_directories(windir_);
  // Protected, so that the key that ends the server's saver opens the prompt
  // instead of ending the run.
  WriteFile(windir_ / "CONTROL.INI",
            "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + StoredForm("secret") + "\n");
  Xdotool("mousemove " + std::to_string(kWidth / 2) + " " + std::to_string(kHeight / 2));
  const auto spawned = Clock::now();
  Child drune({DRUNE_BIN, "--backend=sdl", "--windir=" + windir_.string(), "--fps",
               "--trace=" + trace_.string(), "--", "/s"},
              SdlEnvironment(X()), log_);
  ASSERT_TRUE(WaitForTrace(trace_, "presents=", drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(drune));

  // The server's saver comes on a minute after the last input. Xvfb blanks
  // nothing it shows, so the screen keeps the last picture presented: it
  // stays as it is while the ticks go on.
  const auto giveUp = Clock::now() + std::chrono::seconds(100);
  while (Clock::now() < giveUp && !ServerSaverOn(X())) std::this_thread::sleep_for(Millis(100));
  ASSERT_TRUE(ServerSaverOn(X())) << "the server's own saver did not come on";
  const auto darkFrom = Clock::now();
  std::this_thread::sleep_for(Millis(500));
  const Image still = ScreenShot(X(), kWidth, kHeight);
  std::this_thread::sleep_for(Millis(3500));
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
  const Image woken = ScreenShot(X(), kWidth, kHeight);
  drune.Signal(SIGCONT);
  ASSERT_FALSE(woken.Empty());
  EXPECT_EQ(promptDifferences(woken), 0);

  // The run's clock at the key, from the trace; the dark time on that clock.
  const std::vector<std::string> lines = ReadLines(trace_);
  long keyTrace = -1;
  for (const auto& line : lines)
    if (keyTrace < 0 && line.find("dialog-open template=2001") != std::string::npos)
      keyTrace = std::stol(line);
  ASSERT_GE(keyTrace, 0);
  auto ms = [](auto d) { return static_cast<long>(std::chrono::duration_cast<Millis>(d).count()); };
  const long offset = ms(keyAt - spawned) - keyTrace;  // the run's clock starts after the spawn
  const long darkTrace = ms(darkFrom - spawned) - offset;

  // Ticks went on throughout; under the server's saver no present went out.
  // A rate line counts over the time since the one before, which may span
  // the dark time (no line comes while nothing is presented): what it counts
  // must fit in its time outside the dark, at most a present each refresh.
  const std::vector<RateLine> rates = RateLines(trace_);
  long from = 0, darkCovered = 0;
  for (const RateLine& l : rates) {
    const long dark = std::max(0L, std::min(l.at, keyTrace - 200) - std::max(from, darkTrace));
    const double seconds = static_cast<double>(l.at - from) / 1000;
    if (dark > 0) {
      const double lit = seconds - static_cast<double>(dark) / 1000;
      EXPECT_LE(l.presents * seconds, lit * 65 + 2)
          << "at " << l.at << ": presents under the server's saver";
      EXPECT_GT(l.ticks, 50) << "at " << l.at << ": the ticks must go on";
      darkCovered += dark;
    } else if (l.at < darkTrace - 1500) {
      EXPECT_GT(l.presents, 0) << "at " << l.at << " before the server's saver";
    }
    from = l.at;
  }
  EXPECT_GE(darkCovered, 3000) << "the dark time is in the trace's rate lines";

  // The woken screen outside the prompt and the rate display is the headless
  // drawing of a tick between the key and the shot.
  const auto lastRate = rates.back().at;
  const int low = static_cast<int>(std::floor(TicksUpTo(rates, keyTrace))) - 3;
  const int high = static_cast<int>(std::ceil(TicksUpTo(rates, lastRate))) + 130;
  ASSERT_GT(low, 5000) << "over a minute of ticks";
  const fs::path shots = dir_.Path() / "ticks";
  fs::create_directories(shots);
  std::string script = "wait " + std::to_string(10 * low) + "\n";
  for (int n = low; n <= high; ++n)
    script += "shot " + (shots / (std::to_string(n) + ".png")).string() + "\nwait 10\n";
  const fs::path scriptFile = dir_.Path() / "ticks.script";
  WriteFile(scriptFile, script);
  Child headless({DRUNE_BIN, "--headless",
                  "--screen=" + std::to_string(kWidth) + "x" + std::to_string(kHeight),
                  "--windir=" + (dir_.Path() / "headless-ticks").string(),
                  "--script=" + scriptFile.string(), "--", "/s"},
                 {}, dir_.Path() / "ticks.out");
  ASSERT_EQ(headless.Wait(Millis(120000)), std::optional<int>(3)) << ReadFile(dir_.Path() / "ticks.out");
  const Rect rate{0, 0, 200, 100};
  auto outside = [&](const Image& a, const Image& b) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (!r.Contains(x, y) && !rate.Contains(x, y)) n += a.At(x, y) != b.At(x, y);
    return n;
  };
  int match = -1;
  for (int n = low; n <= high && match < 0; ++n) {
    const Image drawn = ReadPng(shots / (std::to_string(n) + ".png"), kWidth, kHeight);
    ASSERT_FALSE(drawn.Empty()) << "tick " << n;
    if (outside(woken, drawn) == 0) match = n;
  }
  EXPECT_GE(match, 0) << "the woken screen is no headless drawing of ticks " << low << ".." << high;
}

}  // namespace
}  // namespace drune::xvfb_e2e

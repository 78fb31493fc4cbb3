// The lock on a headless sway 1.8.1 whose outputs stop drawing: while one
// still draws the ticks go on; once none does (no frame callback comes) no
// tick is drawn and drune sleeps, a key still opens the prompt, and once they
// draw again the drawing goes on from the moment it stopped.
//
// wlroots' headless outputs cannot be powered off (`output power off` and
// `dpms off` fail to commit there), so an output stops drawing the way its
// compositor sees it: at a refresh of one frame in 1000 s, no frame and so no
// callback comes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "e2e_support.h"
#include "support/image_checks.h"
#include "support/process.h"
#include "support/sway.h"
#include "tick_drawings.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Millis kStart(10000);

long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<Millis>(d).count()); }

TEST(WaylandDark, WhileNoOutputDrawsNothingRunsAndTheDrawingGoesOnFromWhereItStopped) {
  Sway sway(SwayVersion::Lock, {{1280, 720}, {800, 600}});
  if (!sway.Running()) GTEST_SKIP() << "no headless sway 1.8.1: " << sway.Failure();
  TempDir dir;
  const fs::path windir = dir.Path() / "windows", trace = dir.Path() / "trace.txt",
                 log = dir.Path() / "drune.log";
  fs::create_directories(windir);
  WriteFile(windir / "CONTROL.INI", "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" +
                                        e2e::StoredForm("secret") + "\n");
  Child drune({DRUNE_BIN, "--windir=" + windir.string(), "--fps", "--trace=" + trace.string(),
               "--trace-gdi", "/s"},
              sway.Environment(), log);
  ASSERT_TRUE(WaitForTrace(trace, " locked ", drune, kStart)) << ReadFile(log);
  ASSERT_TRUE(WaitForTrace(trace, " rate ", drune, kStart));
  auto refresh = [&](const std::string& output, const std::string& mode) {
    EXPECT_EQ(sway.Msg("output " + output + " mode " + mode), 0) << output << " " << mode;
  };

  // The first output stops drawing: the second still does, and the ticks go on.
  refresh("HEADLESS-1", "1280x720@0.001Hz");
  const auto oneFrom = Clock::now();
  std::this_thread::sleep_for(Millis(1500));
  const auto oneTo = Clock::now();

  // The second's picture, drune held still; then it stops drawing too.
  const Area second{1280, 0, 2080, 600};
  drune.Signal(SIGSTOP);
  const Image still = sway.ShotRect(second.left, second.top, second.Width(), second.Height());
  refresh("HEADLESS-2", "800x600@0.001Hz");
  drune.Signal(SIGCONT);
  const auto darkFrom = Clock::now();
  ASSERT_FALSE(still.Empty());
  std::this_thread::sleep_for(Millis(500));

  // drune sleeps meanwhile, with nothing to wait for but the compositor.
  const std::optional<double> share = CpuShare(drune.Pid(), Millis(4000));
  ASSERT_TRUE(share);
  std::printf("drune with no output drawing: %.3f %% of a core\n", *share * 100);
  ::testing::Test::RecordProperty("dark_cpu_percent", std::to_string(*share * 100));
  EXPECT_LT(*share, 0.01);

  // A key still reaches the saver: it opens the prompt, in the dark.
  ASSERT_EQ(sway.Type("-k x"), 0);
  const auto keyAt = Clock::now();
  ASSERT_TRUE(WaitForTrace(trace, "dialog-open template=2001", drune, kStart));
  std::this_thread::sleep_for(Millis(1000));

  // The outputs draw again; the woken picture, drune held still.
  refresh("HEADLESS-1", "1280x720@60Hz");
  refresh("HEADLESS-2", "800x600@60Hz");
  const auto litAt = Clock::now();
  std::this_thread::sleep_for(Millis(300));
  drune.Signal(SIGSTOP);
  const auto wokenAt = Clock::now();
  const Image woken = sway.ShotRect(second.left, second.top, second.Width(), second.Height());
  drune.Signal(SIGCONT);
  ASSERT_FALSE(woken.Empty());
  ASSERT_TRUE(drune.Running());

  // The run's clock from the prompt's opening, a little after the key.
  const std::vector<std::string> lines = ReadLines(trace);
  const long keyTrace = e2e::FirstAt(lines, "dialog-open template=2001");
  ASSERT_GE(keyTrace, 0);
  auto onTrace = [&](Clock::time_point t) { return keyTrace - Ms(keyAt - t); };
  EXPECT_GT(e2e::BlitsBetween(lines, onTrace(oneFrom) + 300, onTrace(oneTo) - 300), 0)
      << "no ticks while the second output still drew";
  EXPECT_EQ(e2e::BlitsBetween(lines, onTrace(darkFrom) + 300, keyTrace - 300), 0)
      << "ticks drew while no output did";

  // Which ticks the second output showed before and after, among the
  // headless drawings of the ticks from the last rate line before the dark to
  // the end of the run (the prompt and the rate display are on the first).
  const std::vector<e2e::RateLine> rates = e2e::RateLines(trace);
  ASSERT_FALSE(rates.empty());
  const int low = static_cast<int>(std::floor(e2e::TicksUpTo(rates, onTrace(darkFrom)))) - 3;
  const int high = static_cast<int>(std::ceil(e2e::TicksUpTo(rates, rates.back().at))) + 130;
  const e2e::TickDrawings drawings(dir.Path() / "ticks", 2080, 720, std::max(0, low), high);
  ASSERT_EQ(drawings.Failure(), "");
  auto same = [&](const Image& shot, const Image& drawn) {
    for (int y = 0; y < second.Height(); ++y)
      for (int x = 0; x < second.Width(); ++x)
        if (shot.At(x, y) != drawn.At(second.left + x, second.top + y)) return false;
    return true;
  };
  const std::vector<int> paused = drawings.Shown(still, same), goneOn = drawings.Shown(woken, same);
  // The saver went on only until the dark was seen (a tenth of a second
  // without callbacks), while the key asked the outputs again (as long), and
  // from the light to the shot: a tick each 10 ms at most, a few to spare.
  const int since = 10 + 10 + static_cast<int>(Ms(wokenAt - litAt) / 10) + 10;
  EXPECT_TRUE(e2e::InStep(paused, goneOn, since))
      << "ticks " << low << ".." << high << ": before the dark the second output shows "
      << e2e::Listed(paused) << ", after it " << e2e::Listed(goneOn) << ", " << since
      << " ticks at most after it";

  drune.Signal(SIGTERM);
  drune.Wait(Millis(5000));
  if (HasFailure()) PrintOutputAndTraceTail(log, trace);
}

}  // namespace
}  // namespace drune::testing

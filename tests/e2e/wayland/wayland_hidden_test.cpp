// drune's full-screen saver on a compositor (headless sway 1.7, which cannot
// lock) while its window is hidden on another workspace: the compositor sends no
// frame callbacks for it, so nothing is presented while the ticks go on, and
// presents come back with the window.
#include <gtest/gtest.h>

#include <thread>

#include "e2e_support.h"
#include "support/sway.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

TEST(WaylandHidden, AHiddenWindowIsPresentedNothingWhileTheTicksGoOn) {
  Sway sway(SwayVersion::Debian, {{800, 600}});
  if (!sway.Running()) GTEST_SKIP() << "no headless sway 1.7: " << sway.Failure();
  TempDir dir;
  const fs::path trace = dir.Path() / "trace.txt", log = dir.Path() / "drune.log";
  Child drune({DRUNE_BIN, "--windir=" + (dir.Path() / "windows").string(), "--fps",
               "--trace=" + trace.string(), "/s"},
              sway.Environment(), log);
  ASSERT_TRUE(WaitForTrace(trace, " rate ", drune, Millis(10000))) << ReadFile(log);
  std::this_thread::sleep_for(Millis(1500));
  ASSERT_EQ(sway.Msg("workspace 2"), 0);
  std::this_thread::sleep_for(Millis(4000));
  ASSERT_EQ(sway.Msg("workspace 1"), 0);
  std::this_thread::sleep_for(Millis(2500));
  ASSERT_TRUE(drune.Running());
  drune.Signal(SIGTERM);
  drune.Wait(Millis(5000));

  // The rate display's line comes with a present: none for the hidden time,
  // and the one after it counts over all of it.
  struct Line {
    long at;
    double ticks, presents;
  };
  std::vector<Line> lines;
  for (const auto& l : ReadLines(trace))
    if (l.find(" rate ") != std::string::npos)
      lines.push_back({std::stol(l), std::stod(e2e::Field(l, "ticks")),
                       std::stod(e2e::Field(l, "presents"))});
  ASSERT_FALSE(lines.empty());
  bool gap = false, after = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const double seconds = static_cast<double>(lines[i].at - lines[i - 1].at) / 1000;
    if (seconds >= 3.5) {
      gap = true;
      EXPECT_LE(lines[i].presents * seconds, (seconds - 3.5) * 65 + 2)
          << "at " << lines[i].at << ": presents while hidden";
      EXPECT_GT(lines[i].ticks, 50) << "at " << lines[i].at << ": the ticks must go on";
    } else if (gap) {
      after = after || lines[i].presents > 10;
    }
  }
  EXPECT_TRUE(gap) << "presents went on while the window was hidden";
  EXPECT_TRUE(after) << "no presents once the window showed again";
  if (HasFailure()) PrintOutputAndTraceTail(log, trace);
}

}  // namespace
}  // namespace drune::testing

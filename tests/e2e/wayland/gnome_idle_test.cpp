// drune --idle on headless mutter 43, which offers no ext-idle-notify-v1: the
// watch hears GNOME's org.gnome.Mutter.IdleMonitor instead. The saver starts
// once the session has had no input for WIN.INI's delay, input through the
// remote desktop ends it, and the next one comes only after a whole delay.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/gnome.h"
#include "support/process.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous: the delay is seconds, and a sanitizer build starts slowly.
constexpr Millis kAppear(60000);
constexpr Millis kGone(20000);
constexpr int kDelaySeconds = 2;

// The saver the watch runs now (its one child process); 0 when none runs.
pid_t SaverOf(pid_t watch) {
  const std::vector<pid_t> children = ChildrenOf(watch);
  return children.empty() ? 0 : children.front();
}

TEST(GnomeIdle, StartsTheSaverAfterTheDelayAndInputEndsIt) {
  Gnome mutter(GnomeKind::Mutter, 800, 600);
  if (!mutter.Running()) GTEST_SKIP() << "no headless mutter: " << mutter.Failure();
  TempDir dir;
  const fs::path windir = dir.Path() / "windows", trace = dir.Path() / "trace.txt",
                 log = dir.Path() / "drune.log";
  fs::create_directories(windir);
  WriteFile(windir / "WIN.INI", "[windows]\nScreenSaveActive=1\nScreenSaveTimeOut=" +
                                    std::to_string(kDelaySeconds) + "\n");
  const Clock::time_point started = Clock::now();
  Child watch({DRUNE_BIN, "--idle", "--windir=" + windir.string(), "--trace=" + trace.string()},
              mutter.SdlEnvironment(), log);

  // A saver's run, its pid once it is past its exec and ticking.
  auto nextSaver = [&](pid_t other) -> std::optional<pid_t> {
    pid_t saver = 0;
    if (!WaitUntil([&] { return ((saver = SaverOf(watch.Pid())) != 0 && saver != other) ||
                                !watch.Running(); },
                   kAppear, Millis(20)) ||
        saver == 0)
      return std::nullopt;
    return saver;
  };
  const std::optional<pid_t> saver = nextSaver(0);
  ASSERT_TRUE(saver) << "the saver did not start: " << ReadFile(log);
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(kDelaySeconds));
  ASSERT_TRUE(WaitForTrace(trace, "timer-set hwnd=", watch, kAppear)) << ReadFile(log);

  // A key ends it (sent again until it does: one before the saver takes input is lost).
  Clock::time_point lastKey;
  ASSERT_TRUE(WaitUntil(
      [&] {
        lastKey = Clock::now();
        mutter.TapKey(kKeyA);
        return WaitUntil([&] { return SaverOf(watch.Pid()) != *saver; }, Millis(1000));
      },
      kGone, Millis(0)))
      << "input did not end the saver";
  ASSERT_TRUE(watch.Running()) << ReadFile(log);

  // The next one only after a whole delay from the last key.
  const std::optional<pid_t> again = nextSaver(*saver);
  ASSERT_TRUE(again) << "the saver did not start again: " << ReadFile(log);
  EXPECT_GE(Clock::now() - lastKey, std::chrono::seconds(kDelaySeconds));
  if (HasFailure()) std::printf("--- drune output ---\n%s--- mutter ---\n%s", ReadFile(log).c_str(),
                                mutter.Log().c_str());
}

}  // namespace
}  // namespace drune::testing

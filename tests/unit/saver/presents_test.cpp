// What the saver's ticks hand the display, on the real platform: every
// tiling tick and the picture tick change the whole window, and the hold
// ticks after the picture change nothing, so nothing is presented then.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/trace.h"
#include "drune/module.h"
#include "saver/noname00.h"
#include "saver/timeline.h"
#include "shell/skeleton.h"
#include "support/fake_backend.h"
#include "support/xvfb.h"
#include "system/platform.h"
#include "user/instance.h"

namespace drune::platform {
namespace {

TEST(SaverPresents, TicksPresentTheWholeWindowAndHoldTicksNothing) {
  drune::testing::TempDir dir;
  testing::FakeBackend backend;
  Trace trace;
  PlatformConfig config;
  config.windir = dir.Path();
  Platform platform(config, backend, trace, drune::DruneResources());
  hMainInstance = kModuleInstance;
  char command[] = "/s";
  ASSERT_NE(AppInit(hMainInstance, 0, SW_SHOWNORMAL, command), 0);
  const Rect all{0, 0, backend.width, backend.height};
  auto tick = [&] {
    ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0);
    backend.presented.clear();
    platform.screen().Present();
    Region got;
    for (const Rect& r : backend.presented) got.Add(r);
    return got;
  };
  tick();  // whatever creation drew

  globalcount = 100;
  EXPECT_TRUE(tick().Covers(all)) << "a tiling tick";
  globalcount = 766;
  EXPECT_TRUE(tick().Covers(all)) << "the picture tick";
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(tick().Empty()) << "hold tick " << globalcount;
  EXPECT_EQ(globalcount, 1023);
  EXPECT_TRUE(tick().Covers(all)) << "tiling again";
  DestroyWindow(hMainWindow);
}

}  // namespace
}  // namespace drune::platform

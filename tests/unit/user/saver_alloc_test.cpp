// The running saver, message loop included, makes no heap allocation in a
// steady tick: the whole cycle of tiles, picture and hold, on the real artwork.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "drune/module.h"
#include "backends/headless/headless_backend.h"
#include "system/platform.h"
#include "user/instance.h"
#include "shell/skeleton.h"
#include "support/alloc_counter.h"
#include "core/trace.h"
#include "user/window_manager.h"

namespace drune::platform {
namespace {

TEST(SaverAllocations, SteadyTicksThroughTheMessageLoopAllocateNothing) {
  const std::filesystem::path windir = std::filesystem::temp_directory_path() /
                                       ("drune_core_alloc_" + std::to_string(::getpid()));
  std::filesystem::create_directories(windir);
  HeadlessConfig config;
  config.width = 800;
  config.height = 600;
  HeadlessBackend backend(std::move(config), HeadlessCallbacks{});
  Trace trace;
  PlatformConfig pc;
  pc.windir = windir;
  auto platform = std::make_unique<Platform>(pc, backend, trace, DruneResources());
  hMainInstance = kModuleInstance;
  char command[] = "/s";
  ASSERT_TRUE(AppInit(hMainInstance, 0, SW_SHOWNORMAL, command));

  // One message of the loop, as WinMain runs it.
  auto step = [] {
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    TranslateMessage(&m);
    DispatchMessage(&m);
  };
  // Warm up over a whole swing and a cycle, so every tile size and the picture have run.
  while (backend.Now() < 12500) step();
  testing::StartCountingAllocations();
  while (backend.Now() < 12500 + 10240) step();  // 1024 more ticks: tiles, picture, hold
  EXPECT_EQ(testing::StopCountingAllocations(), 0);

  DestroyWindow(hMainWindow);
  hMainWindow = 0;
  platform.reset();
  std::error_code ec;
  std::filesystem::remove_all(windir, ec);
}

}  // namespace
}  // namespace drune::platform

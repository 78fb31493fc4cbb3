// Steady-state drawing does not touch the heap.
#include <gtest/gtest.h>

#include "embedded.h"
#include "gdi/gdi.h"
#include "unit/gdi/gdi_fixture.h"
#include "support/alloc_counter.h"
#include "support/gdi_model_tick.h"

namespace drune::platform {
namespace {

// One saver tick: tiles at `size` over the whole client area, or the picture.
void Tick(Gdi& gdi, int w, int h, int size, bool picture) {
  if (picture) {
    drune::testing::ModelPictureTick(gdi, 0x12, 1, w, h);
  } else {
    drune::testing::ModelTilingTick(gdi, 0x12, 1, w, h, size);
  }
}

TEST(GdiHeap, TicksDoNotAllocateOnceWarm) {
  testing::TestScreen screen(640, 480, 0);
  testing::FakeWindows windows;
  windows.windows[0x12] = {{0, 0}, {{0, 0, 640, 480}}};
  Trace trace;
  Gdi gdi(screen.screen(), windows, trace, EmbeddedBitmaps());
  // A whole swing of the tile edge, up and down, and the picture.
  auto cycle = [&] {
    for (int size = 70; size <= 250; size += 2) Tick(gdi, 640, 480, size, false);
    Tick(gdi, 640, 480, 250, true);
    for (int size = 250; size >= 70; size -= 2) Tick(gdi, 640, 480, size, false);
  };
  cycle();
  drune::testing::StartCountingAllocations();
  cycle();
  EXPECT_EQ(drune::testing::StopCountingAllocations(), 0);
  EXPECT_EQ(gdi.LiveObjects(), 0u);
}

// On a display that shows 60 of the 100 ticks a second, the ticks it skips
// wait in the queue, their tile buffers held, and are dropped by the next:
// still nothing is allocated once warm.
TEST(GdiHeap, TicksOnAPacedDisplayDoNotAllocateOnceWarm) {
  struct Paced : testing::FakeBackend {
    bool PresentDue() override { return due; }
    bool due = false;
  } backend;
  backend.width = 640;
  backend.height = 480;
  Screen screen(backend);
  testing::FakeWindows windows;
  windows.windows[0x12] = {{0, 0}, {{0, 0, 640, 480}}};
  Trace trace;
  Gdi gdi(screen, windows, trace, EmbeddedBitmaps());
  int tick = 0;
  auto present = [&] {
    ++tick;
    backend.due = tick * 60 / 100 != (tick - 1) * 60 / 100;
    screen.Present();
    backend.presented.clear();
  };
  auto cycle = [&] {
    for (int size = 70; size <= 250; size += 2) {
      Tick(gdi, 640, 480, size, false);
      present();
    }
    Tick(gdi, 640, 480, 250, true);
    present();
    for (int size = 250; size >= 70; size -= 2) {
      Tick(gdi, 640, 480, size, false);
      present();
    }
  };
  cycle();
  const std::uint64_t written = screen.BytesWritten();
  drune::testing::StartCountingAllocations();
  cycle();
  EXPECT_EQ(drune::testing::StopCountingAllocations(), 0);
  EXPECT_EQ(gdi.LiveObjects(), 0u);
  // Only the ticks shown were written: about 60 of each 100.
  const std::uint64_t frames = (screen.BytesWritten() - written) / (640u * 480u * 4u);
  EXPECT_LE(frames, 183u * 65u / 100u);
}

}  // namespace
}  // namespace drune::platform

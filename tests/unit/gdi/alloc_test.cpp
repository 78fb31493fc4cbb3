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

}  // namespace
}  // namespace drune::platform

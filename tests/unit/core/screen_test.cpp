// The screen: the one writer of the frame and the one that presents it.
#include "core/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_backend.h"

namespace drune::platform {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : backend_(Sized()), screen_(backend_) {}
  static testing::FakeBackend Sized() {
    testing::FakeBackend b;
    b.width = 64;
    b.height = 32;
    return b;
  }
  std::vector<Rect> Present() {
    backend_.presented.clear();
    screen_.Present();
    return backend_.presented;
  }

  testing::FakeBackend backend_;
  Screen screen_;
};

TEST_F(ScreenTest, QueuedCopiesLandBeforeAnyoneElseTouchesTheScreen) {
  std::vector<Pixel> tile(8 * 8, 0xAA);
  const Region all(screen_.Bounds());
  screen_.QueueCopy(all, {0, 0, 8, 8}, tile.data(), 8);
  screen_.QueueCopy(all, {8, 0, 16, 8}, tile.data(), 8);
  // A painter draws over what the copies wrote, not under it.
  screen_.Paint(all).Fill({4, 4, 12, 6}, 0x55);
  const Surface& s = screen_.Pixels();
  EXPECT_EQ(s.At(0, 0), 0xAAu);
  EXPECT_EQ(s.At(15, 7), 0xAAu);
  EXPECT_EQ(s.At(5, 5), 0x55u);
  // A copy is cut to its clip and to the screen.
  const Region left(Rect{0, 0, 4, 32});
  screen_.QueueCopy(left, {-4, 20, 4, 28}, tile.data(), 8);
  EXPECT_EQ(screen_.Pixels().At(0, 20), 0xAAu);
  EXPECT_EQ(screen_.Pixels().At(4, 20), 0u);
}

TEST_F(ScreenTest, PresentHandsOverWhatChangedOnceAndNothingElse) {
  Present();
  EXPECT_TRUE(Present().empty());
  EXPECT_EQ(backend_.presented.size(), 0u);
  const Region all(screen_.Bounds());
  {
    Painter p = screen_.Paint(all);
    p.Fill({0, 0, 4, 4}, 1);
    p.Fill({2, 2, 6, 6}, 2);
    p.Fill({40, 10, 50, 12}, 3);
  }
  std::vector<Rect> changed = Present();
  Region got;
  for (const Rect& r : changed) got.Add(r);
  Region want;
  for (const Rect& r : {Rect{0, 0, 4, 4}, Rect{2, 2, 6, 6}, Rect{40, 10, 50, 12}}) want.Add(r);
  for (const Rect& r : want.Rects()) EXPECT_TRUE(got.Covers(r));
  for (const Rect& r : got.Rects()) EXPECT_TRUE(want.Covers(r));
  EXPECT_TRUE(Present().empty());
  // Many scattered changes are merged: a bounded list that still covers them all.
  {
    Painter p = screen_.Paint(all);
    for (int i = 0; i < 60; ++i) p.Plot(i, (i * 7) % 32, 9);
  }
  changed = Present();
  EXPECT_LE(changed.size(), 32u);
  Region merged;
  for (const Rect& r : changed) merged.Add(r);
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(merged.Contains({i, (i * 7) % 32})) << i;
}

}  // namespace
}  // namespace drune::platform

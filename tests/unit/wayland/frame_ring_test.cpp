// The frames a compositor may still be reading: a held frame is never
// written, the screen moves to a free one, and what it lacks comes along but
// for what the coming write covers.
#include "backends/wayland/frame_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace drune::platform {
namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 4;
constexpr std::size_t kStride = kWidth * (kHeight + 1);  // a frame's pixels and a row to spare

class FrameRingTest : public ::testing::Test {
 protected:
  Pixel At(int x, int y) const { return ring_.Rows().pixels[y * kWidth + x]; }
  void Fill(const Rect& r, Pixel p) {
    PixelRows rows = ring_.Rows();
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) rows.pixels[y * kWidth + x] = p;
  }

  std::vector<Pixel> memory_ = std::vector<Pixel>(kStride * 3, 0);
  FrameRing ring_{memory_.data(), kStride, kWidth, kHeight, 3, 2};
};

TEST_F(FrameRingTest, AHeldFrameIsLeftForOneThatCarriesWhatChangedButTheOverwrittenPart) {
  ASSERT_TRUE(ring_.Writable());
  Fill({0, 0, kWidth, kHeight}, 0x111111);
  const Rect whole{0, 0, kWidth, kHeight};
  ring_.Shown({&whole, 1});
  ring_.Hold(0, 1);  // the compositor reads the second output's piece
  EXPECT_FALSE(ring_.Writable()) << "one held piece holds the frame";

  // The next write covers the left half: only the right half comes along.
  const Rect left{0, 0, kWidth / 2, kHeight};
  ASSERT_TRUE(ring_.MoveToFree({&left, 1}));
  EXPECT_EQ(ring_.Current(), 1u);
  EXPECT_EQ(ring_.Rows().pixels, memory_.data() + kStride) << "the next frame, a stride on";
  EXPECT_EQ(At(kWidth - 1, 0), 0x111111u);
  EXPECT_EQ(At(0, 0), 0u) << "what the write covers is not copied";
  EXPECT_EQ(memory_[0], 0x111111u) << "the held frame is untouched";
  EXPECT_EQ(ring_.Moves(), 1u);
}

TEST_F(FrameRingTest, EveryFrameHeldMovesNowhereUntilOneIsReleased) {
  for (std::size_t k = 0; k < 3; ++k) {
    ring_.Hold(k, 0);
    ring_.Hold(k, 0);  // again: one hold
  }
  EXPECT_FALSE(ring_.MoveToFree());
  EXPECT_EQ(ring_.Current(), 0u);
  ring_.Release(2, 0);
  ring_.Release(2, 0);  // again: nothing
  ASSERT_TRUE(ring_.MoveToFree());
  EXPECT_EQ(ring_.Current(), 2u);
  EXPECT_TRUE(ring_.Writable());
  ring_.Release(0, 0);
  ring_.Release(1, 0);
  EXPECT_TRUE(ring_.MoveToFree()) << "released frames are free again";
}

TEST_F(FrameRingTest, AFrameTakesWhatChangedInEveryFrameSinceItWasCurrent) {
  // Frame 0 shows a change, frame 1 another; back at frame 0 both are there.
  Fill({0, 0, 2, 1}, 0xAA);
  const Rect a{0, 0, 2, 1};
  ring_.Shown({&a, 1});
  ring_.Hold(0, 0);
  ASSERT_TRUE(ring_.MoveToFree());
  Fill({4, 2, 6, 3}, 0xBB);
  const Rect b{4, 2, 6, 3};
  ring_.Shown({&b, 1});
  ring_.Hold(1, 0);
  ring_.Release(0, 0);
  ASSERT_TRUE(ring_.MoveToFree());
  ASSERT_EQ(ring_.Current(), 0u);
  EXPECT_EQ(At(0, 0), 0xAAu);
  EXPECT_EQ(At(4, 2), 0xBBu) << "the change made in frame 1 came along";
  EXPECT_EQ(At(7, 3), 0u);
}

}  // namespace
}  // namespace drune::platform

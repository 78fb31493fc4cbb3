// The recording's frames: which rectangle each keeps, and how long it shows,
// from the times the pump takes them and the screen they see.
#include <gtest/gtest.h>

#include <vector>

#include "host/recorder.h"

namespace {

using drune::host::FrameSequence;
using drune::platform::Rect;
using drune::platform::Surface;

struct Written {
  Rect rect;
  std::uint32_t delay;
  drune::platform::Pixel topLeft;  // the frame's first pixel as written
  friend bool operator==(const Written&, const Written&) = default;
};

class FakeWriter final : public drune::platform::AnimationWriter {
 public:
  bool Frame(const Surface& image, const Rect& r, std::uint32_t delayMs) override {
    frames.push_back({r, delayMs, image.At(r.left, r.top)});
    return true;
  }
  bool Finish() override {
    finished = true;
    return true;
  }
  std::string Error() const override { return {}; }
  std::vector<Written> frames;
  bool finished = false;
};

std::ostream& operator<<(std::ostream& os, const Written& w) {
  return os << "{" << w.rect.left << "," << w.rect.top << "," << w.rect.right << ","
            << w.rect.bottom << " for " << w.delay << " px " << std::hex << w.topLeft << std::dec << "}";
}

TEST(FrameSequence, KeepsTheChangedRectangleAndLengthensUnchangedFrames) {
  FakeWriter w;
  Surface screen(64, 48, 0x111111);
  FrameSequence frames(w, 64, 48, 25, 1000);  // the run's clock starts at 1000
  EXPECT_EQ(frames.Due(), 1000u);
  ASSERT_TRUE(frames.Take(screen, 1000));  // the first frame: the whole screen
  EXPECT_EQ(frames.Due(), 1040u);
  screen.Fill({10, 5, 12, 9}, 0x222222);
  screen.Fill({30, 20, 31, 21}, 0x333333);
  ASSERT_TRUE(frames.Take(screen, 1040));
  ASSERT_TRUE(frames.Take(screen, 1080));  // unchanged: the frame of 1040 goes on
  // The pump came late (a slow tick): the frame is the one of 1160, and 1120 is
  // passed over.
  screen.Fill({0, 47, 1, 48}, 0x444444);
  ASSERT_TRUE(frames.Take(screen, 1175));
  EXPECT_EQ(frames.Due(), 1200u);
  // The run ends 5 ms after that frame, with a change: too close to show
  // apart, the change joins it.
  screen.Fill({63, 0, 64, 1}, 0x555555);
  ASSERT_TRUE(frames.Finish(screen, 1165));
  EXPECT_TRUE(w.finished);
  const std::vector<Written> expected = {
      {{0, 0, 64, 48}, 40, 0x111111},
      {{10, 5, 31, 21}, 120, 0x222222},
      {{0, 0, 64, 48}, 40, 0x111111},  // the two changes of 1160 together, one frame's time
  };
  EXPECT_EQ(w.frames, expected);
}

TEST(FrameSequence, RatesThatDoNotDivideTheSecondKeepEveryFrameOnTheClock) {
  FakeWriter w;
  Surface screen(8, 8);
  FrameSequence frames(w, 8, 8, 30, 0);
  std::uint32_t sum = 0;
  for (int i = 0; frames.Due() <= 1000; ++i) {
    screen.Fill({0, 0, 1, 1}, static_cast<drune::platform::Pixel>(i));
    ASSERT_TRUE(frames.Take(screen, frames.Due()));
  }
  ASSERT_TRUE(frames.Finish(screen, 1000));  // the frame of 1000 itself
  ASSERT_EQ(w.frames.size(), 31u);
  for (std::size_t i = 0; i + 1 < w.frames.size(); ++i) {
    EXPECT_TRUE(w.frames[i].delay == 33 || w.frames[i].delay == 34) << w.frames[i];
    sum += w.frames[i].delay;
  }
  EXPECT_EQ(sum, 1000u);
  EXPECT_EQ(w.frames.back().delay, 33u);
}

TEST(FrameSequence, AScreenOfAnotherSizeIsCutToTheFirst) {
  FakeWriter w;
  Surface screen(16, 16, 0x010101);
  FrameSequence frames(w, 16, 16, 10, 0);
  ASSERT_TRUE(frames.Take(screen, 0));
  Surface wider(32, 8, 0x020202);  // grew across, shrank down
  ASSERT_TRUE(frames.Finish(wider, 100));
  ASSERT_EQ(w.frames.size(), 2u);
  EXPECT_EQ(w.frames[1], (Written{{0, 0, 16, 8}, 100, 0x020202}));
}

}  // namespace

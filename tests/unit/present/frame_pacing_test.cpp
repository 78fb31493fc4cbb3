// Frame callbacks pace the lock's presents: an output that stopped drawing
// holds up no other, and while every output has stopped nothing is due.
#include "backends/present/frame_pacing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "backends/present/presenter.h"

namespace drune::platform {
namespace {

struct PacingCase {
  const char* name;
  std::vector<FrameWait> outputs;
  std::uint32_t now;
  bool ready;
  std::optional<std::uint32_t> readyAt;
  bool stalled;  // every output stopped drawing: the display is dark
};

void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class Pacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, ReadyWhenNoDrawingOutputIsAwaitedAndSaysWhenByTheClock) {
  const PacingCase& c = GetParam();
  EXPECT_EQ(FramesReady(c.outputs, c.now), c.ready);
  EXPECT_EQ(FramesReadyAt(c.outputs, c.now), c.readyAt);
  EXPECT_EQ(FramesStalled(c.outputs, c.now), c.stalled);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Pacing,
    ::testing::Values(
        PacingCase{"none", {}, 0, true, 0, false},
        PacingCase{"callback_came", {{false, 100}}, 110, true, 110, false},
        PacingCase{"one_awaited", {{true, 100}}, 110, false, 100 + kRetryMs, false},
        PacingCase{"one_just_late", {{true, 100}}, 100 + kStalledMs, false, 100 + kRetryMs, true},
        PacingCase{"one_stopped_drawing", {{true, 100}}, 100 + kRetryMs - 1, false, 100 + kRetryMs,
                   true},
        PacingCase{"one_retried", {{true, 100}}, 100 + kRetryMs, true, 100 + kRetryMs, true},
        PacingCase{"other_still_in_time", {{false, 100}, {true, 100}}, 150, false, 100 + kStalledMs,
                   false},
        PacingCase{"other_late", {{false, 100}, {true, 100}}, 100 + kStalledMs, true,
                   100 + kStalledMs, false},
        PacingCase{"both_awaited", {{true, 100}, {true, 300}}, 400, false, 300 + kRetryMs, true},
        PacingCase{"one_of_both_in_time", {{true, 100}, {true, 350}}, 400, false, 350 + kRetryMs,
                   false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Pacing, AnOutputThatStoppedDrawingKeepsItsCallbackUnlessAllHave) {
  const std::vector<FrameWait> oneStopped = {{false, 0}, {true, 0}};
  EXPECT_TRUE(AsksFrame(oneStopped, oneStopped[0]));
  EXPECT_FALSE(AsksFrame(oneStopped, oneStopped[1]));
  const std::vector<FrameWait> allStopped = {{true, 0}, {true, 0}};
  EXPECT_TRUE(AsksFrame(allStopped, allStopped[1])) << "a retry asks everywhere";
}

// A lock surface as the presenter sees it: each show asks a callback, which
// the test sends (the compositor drawing) or withholds (the output off).
class CallbackOutput : public PresentOutput {
 public:
  int Width() const override { return 8; }
  int Height() const override { return 8; }
  std::string Name() const override { return "callbacks"; }
  bool Ready() override { return FramesReady(std::span(&wait, 1), now); }
  std::optional<std::uint32_t> ReadyAt() override { return FramesReadyAt(std::span(&wait, 1), now); }
  void Show(std::span<const Rect>) override {
    if (AsksFrame(std::span(&wait, 1), wait)) wait = {true, now};
    ++shows;
  }
  FrameWait wait;
  std::uint32_t now = 0;
  int shows = 0;
};

TEST(Pacing, WithoutCallbacksNoPresentIsDueAndTheNextCallbackLetsOneGo) {
  auto owned = std::make_unique<CallbackOutput>();
  CallbackOutput& out = *owned;
  Presenter presenter(std::move(owned), [&out] { return out.now; }, 0);
  Surface screen(8, 8);
  const Rect pixel{0, 0, 1, 1};
  // A tick every 10 ms, each asking first, as the Screen does, and composing
  // and presenting only when due.
  int composed = 0;
  auto tick = [&](std::uint32_t t) {
    out.now = t;
    if (!presenter.PresentDue()) return;
    ++composed;
    presenter.Present(screen, std::span(&pixel, 1));
  };
  presenter.Show(true);
  for (std::uint32_t t = 10; t < 1000; t += 10) {
    if (out.wait.awaited && t - out.wait.askedAt >= 16) out.wait.awaited = false;  // drawn
    tick(t);
  }
  EXPECT_GE(out.shows, 40) << "drawing: a present every other tick or so";

  // The output goes off: no callback comes any more.
  const int shows = out.shows, before = composed;
  for (std::uint32_t t = 1000; t < 1000 + kRetryMs - 100; t += 10) {
    tick(t);
    EXPECT_FALSE(presenter.BecameDue());
  }
  EXPECT_EQ(out.shows, shows) << "nothing presented to an output that is off";
  EXPECT_EQ(composed, before) << "nor composed";
  EXPECT_EQ(presenter.WakeAt(), std::optional<std::uint32_t>(out.wait.askedAt + kRetryMs))
      << "the wait sleeps until the retry, unless a callback comes";

  // It comes back on: its callback comes, the wait hears a present is due.
  out.wait.awaited = false;
  out.now = 5000;
  EXPECT_TRUE(presenter.BecameDue());
  tick(5000);
  EXPECT_EQ(out.shows, shows + 1);
}

}  // namespace
}  // namespace drune::platform

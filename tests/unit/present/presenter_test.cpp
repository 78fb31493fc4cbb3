#include "backends/present/presenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace drune::platform {
namespace {

// Records when each show came (the presenter is told the time).
class RecordingOutput : public PresentOutput {
 public:
  explicit RecordingOutput(const std::uint32_t& now, std::vector<std::uint32_t>& shows)
      : now_(now), shows_(shows) {}
  int Width() const override { return 8; }
  int Height() const override { return 8; }
  std::string Name() const override { return "recording"; }
  void Show(std::span<const Rect>) override { shows_.push_back(now_); }

 private:
  const std::uint32_t& now_;
  std::vector<std::uint32_t>& shows_;
};

class PresenterTest : public ::testing::Test {
 protected:
  PresenterTest()
      : presenter_(std::make_unique<RecordingOutput>(now_, shows_), [this] { return now_; },
                   kRefresh),
        screen_(8, 8) {
    presenter_.WatchDark(&dark_);
    presenter_.Show(true);  // the first, black screen
    shows_.clear();
  }
  // A tick that changed a pixel (or nothing), at `t`.
  void Tick(std::uint32_t t, bool changed = true) {
    now_ = t;
    const Rect pixel{0, 0, 1, 1};
    presenter_.Present(screen_, changed ? std::span<const Rect>(&pixel, 1) : std::span<const Rect>());
  }
  // The loop's wait ends when a held frame is due.
  void WaitUntil(std::uint32_t t) {
    now_ = t;
    presenter_.Show(false);
  }
  // The Screen's question, and the wait's, at `t`.
  bool Due(std::uint32_t t) {
    now_ = t;
    return presenter_.PresentDue();
  }
  bool BecameDue(std::uint32_t t) {
    now_ = t;
    return presenter_.BecameDue();
  }

  // A display the test blanks and lights; input lights it when `litByInput`.
  struct Blank final : DarkWatch {
    bool Dark(std::uint32_t) override { return dark; }
    std::optional<std::uint32_t> DueAt() const override { return std::nullopt; }
    void Woken(std::uint32_t) override {
      ++woken;
      if (litByInput) dark = false;
    }
    bool dark = false;
    bool litByInput = false;
    int woken = 0;
  };

  static constexpr std::uint32_t kRefresh = 16;
  std::uint32_t now_ = 0;
  std::vector<std::uint32_t> shows_;
  Blank dark_;
  Presenter presenter_;
  Surface screen_;
};

// Shows come once a refresh, counted from the first: each in a refresh of
// its own, and none skipped while something changed in it.
::testing::AssertionResult OneShowEachRefresh(const std::vector<std::uint32_t>& shows,
                                              std::uint32_t refresh) {
  for (std::size_t i = 1; i < shows.size(); ++i)
    if ((shows[i] - shows[0]) / refresh != i)
      return ::testing::AssertionFailure() << "show " << i << " at " << shows[i];
  return ::testing::AssertionSuccess();
}

TEST_F(PresenterTest, TicksAloneShowOnceEveryRefreshTheyFallIn) {
  // 10 ms ticks against 16 ms refreshes: a show waits for the next tick past
  // its refresh, and still counts in that refresh, so none is lost to the wait.
  for (std::uint32_t t = 100; t <= 1100; t += 10) Tick(t);
  EXPECT_EQ(shows_.size(), 63u);
  EXPECT_TRUE(OneShowEachRefresh(shows_, kRefresh));
}

TEST_F(PresenterTest, AFrameHeldBackIsShownWhenItsRefreshComes) {
  Tick(100);
  Tick(105);  // held: the refresh of the first is not over
  ASSERT_EQ(shows_.size(), 1u);
  EXPECT_EQ(presenter_.DueAt(), 116u);
  WaitUntil(116);
  EXPECT_EQ(shows_, (std::vector<std::uint32_t>{100, 116}));
  EXPECT_FALSE(presenter_.Pending());
}

TEST_F(PresenterTest, HoldTicksShowNothing) {
  Tick(100);
  for (std::uint32_t t = 110; t <= 1000; t += 10) Tick(t, false);
  WaitUntil(2000);
  EXPECT_EQ(shows_, (std::vector<std::uint32_t>{100}));
}

TEST_F(PresenterTest, AShowAWholeRefreshLateStartsTheCountAfresh) {
  Tick(100);
  Tick(105);
  WaitUntil(150);  // the loop was away for three refreshes
  Tick(160);       // inside the refresh that began at 150: held
  EXPECT_EQ(shows_, (std::vector<std::uint32_t>{100, 150}));
  EXPECT_EQ(presenter_.DueAt(), 166u);
}

}  // namespace
}  // namespace drune::platform

namespace drune::platform {
namespace {

// An output paced by its display (a compositor's frame callbacks): shows
// wait until it is ready, whatever the clock says, and nothing is lost meanwhile.
class PacedOutput : public PresentOutput {
 public:
  explicit PacedOutput(std::vector<Rect>& shown) : shown_(shown) {}
  int Width() const override { return 8; }
  int Height() const override { return 8; }
  std::string Name() const override { return "paced"; }
  bool Ready() override { return ready; }
  void Show(std::span<const Rect> rects) override {
    shown_.insert(shown_.end(), rects.begin(), rects.end());
    ready = false;  // until the display's next frame
  }
  bool ready = true;

 private:
  std::vector<Rect>& shown_;
};

TEST(PacedPresenter, ShowsOnlyWhenTheDisplayIsReadyAndLosesNothingMeanwhile) {
  std::vector<Rect> shown;
  auto owned = std::make_unique<PacedOutput>(shown);
  PacedOutput& output = *owned;
  std::uint32_t now = 0;
  Presenter presenter(std::move(owned), [&] { return now; }, 0);
  Surface screen(8, 8);
  presenter.Show(true);
  ASSERT_EQ(presenter.Presents(), 1u);
  shown.clear();

  const Rect a{0, 0, 1, 1}, b{4, 4, 5, 5};
  now = 100;
  presenter.Present(screen, std::span<const Rect>(&a, 1));
  now = 200;
  presenter.Present(screen, std::span<const Rect>(&b, 1));
  EXPECT_EQ(presenter.Presents(), 1u) << "no show before the display's frame";
  EXPECT_TRUE(presenter.Pending());
  output.ready = true;
  now = 201;
  presenter.Show(false);
  EXPECT_EQ(presenter.Presents(), 2u);
  EXPECT_FALSE(presenter.Pending());
  Region got;
  for (const Rect& r : shown) got.Add(r);
  EXPECT_TRUE(got.Covers(a) && got.Covers(b)) << "both changes in the one show";
}

}  // namespace
}  // namespace drune::platform

namespace drune::platform {
namespace {

// Whether a present is due, as the Screen asks before it composes, and the
// wait's side of it: the wake-up once it is.
TEST_F(PresenterTest, APresentIsDueOnceTheRefreshIsOverAndTheWaitHearsOfItOnce) {
  Tick(100);
  EXPECT_FALSE(Due(105)) << "inside the refresh of the show at 100";
  EXPECT_EQ(presenter_.WakeAt(), std::optional<std::uint32_t>(116));
  EXPECT_FALSE(BecameDue(110));
  EXPECT_TRUE(BecameDue(116));
  EXPECT_FALSE(BecameDue(117)) << "told once";
  EXPECT_EQ(presenter_.WakeAt(), std::nullopt) << "nothing held, nothing asked";
  EXPECT_TRUE(Due(120));
  EXPECT_FALSE(BecameDue(121)) << "a true answer leaves the wait alone";
}

TEST_F(PresenterTest, NothingIsShownWhileTheDisplayIsDarkAndAllOfItAfter) {
  Tick(100);
  dark_.dark = true;
  for (std::uint32_t t = 110; t <= 3000; t += 10) {
    EXPECT_FALSE(Due(t));
    Tick(t);  // a caller that presents all the same
    WaitUntil(t + 5);
  }
  EXPECT_EQ(shows_, (std::vector<std::uint32_t>{100}));
  EXPECT_TRUE(presenter_.Pending());
  EXPECT_EQ(presenter_.WakeAt(), std::nullopt) << "only the display can end it";
  EXPECT_FALSE(BecameDue(3001));
  dark_.dark = false;
  EXPECT_TRUE(BecameDue(3002));
  WaitUntil(3002);
  EXPECT_EQ(shows_, (std::vector<std::uint32_t>{100, 3002}));
  EXPECT_FALSE(presenter_.Pending());
}

// The end of the dark wakes the wait even with nothing held (the timers stood
// still and must go on), and input asks the display at once.
TEST_F(PresenterTest, TheWaitHearsOnceThatTheDarkEndedAndInputAsksTheDisplayAgain) {
  Tick(100);
  presenter_.Woken();
  EXPECT_EQ(dark_.woken, 0) << "input on a lit display asks nothing";
  dark_.dark = true;
  EXPECT_TRUE(presenter_.Dark());
  EXPECT_FALSE(BecameDue(200));
  EXPECT_FALSE(presenter_.Pending());
  dark_.dark = false;
  EXPECT_TRUE(BecameDue(300)) << "lit again";
  EXPECT_FALSE(BecameDue(301)) << "told once";

  dark_.dark = true;
  EXPECT_TRUE(presenter_.Dark());
  presenter_.Woken();
  EXPECT_EQ(dark_.woken, 1);
  EXPECT_TRUE(presenter_.Dark()) << "input that does not light it";
  dark_.litByInput = true;
  presenter_.Woken();
  EXPECT_FALSE(presenter_.Dark());
  EXPECT_TRUE(presenter_.Pending()) << "the whole frame goes out again";
  WaitUntil(400);
  EXPECT_EQ(shows_, (std::vector<std::uint32_t>{100, 400}));
}

TEST(PacedPresenter, NotDueUntilTheDisplayIsReadyAndWakesWhenTheOutputSays) {
  std::vector<Rect> shown;
  auto owned = std::make_unique<PacedOutput>(shown);
  PacedOutput& output = *owned;
  std::uint32_t now = 0;
  Presenter presenter(std::move(owned), [&] { return now; }, 0);
  Surface screen(8, 8);
  presenter.Show(true);
  now = 10;
  EXPECT_FALSE(presenter.PresentDue());
  EXPECT_EQ(presenter.WakeAt(), std::nullopt) << "PacedOutput tells no time";
  now = 500;
  EXPECT_FALSE(presenter.BecameDue());
  output.ready = true;
  now = 501;
  EXPECT_TRUE(presenter.BecameDue());
  now = 502;
  EXPECT_TRUE(presenter.PresentDue());
}

}  // namespace
}  // namespace drune::platform

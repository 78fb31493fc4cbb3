// The screen: the one writer of the frame and the one that presents it.
#include "core/screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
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

// Runs of queued copies land as the copies would one after another, also
// where a run repeats the run above it and is copied from the screen.
TEST_F(ScreenTest, RunsOfCopiesLandAsEachCopyWouldOnItsOwn) {
  constexpr Pixel kBack = 0x00777777;
  std::vector<Pixel> a(16 * 8), b(16 * 8), wide(64 * 40);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (i < a.size()) a[i] = 0x100000 + static_cast<Pixel>(i);
    if (i < b.size()) b[i] = 0x200000 + static_cast<Pixel>(i);
    wide[i] = 0x300000 + static_cast<Pixel>(i);
  }
  struct Copy {
    Rect to;
    const Pixel* from;
    int stride = 16;
  };
  auto tiles = [&](int left, int right, int top, int bottom) {
    std::vector<Copy> v;
    for (int y = top; y < bottom; y += 8)
      for (int x = left; x < right; x += 16) v.push_back({{x, y, x + 16, y + 8}, a.data()});
    return v;
  };
  const struct {
    const char* what;
    std::vector<Copy> copies;
  } cases[] = {
      {"tiles over the whole screen, cut at every edge", tiles(-5, 64, -3, 32)},
      {"tiles over part of each row", tiles(3, 51, 2, 32)},
      {"a taller run under a shorter one",
       {{{0, 0, 16, 4}, a.data()}, {{16, 0, 32, 4}, a.data()},
        {{0, 4, 16, 12}, a.data()}, {{16, 4, 32, 12}, a.data()}}},
      {"a gap in the runs",
       {{{0, 0, 16, 8}, a.data()}, {{20, 0, 36, 8}, a.data()},
        {{0, 8, 16, 16}, a.data()}, {{20, 8, 36, 16}, a.data()}}},
      {"the run below from another source",
       {{{0, 0, 16, 8}, a.data()}, {{16, 0, 32, 8}, a.data()},
        {{0, 8, 16, 16}, b.data()}, {{16, 8, 32, 16}, b.data()}}},
      {"a bitmap as wide as the screen, twice down it",
       {{{0, -2, 64, 20}, wide.data(), 64}, {{0, 20, 64, 42}, wide.data(), 64}}},
  };
  const Region all(screen_.Bounds());
  for (const auto& c : cases) {
    screen_.Paint(all).Fill(screen_.Bounds(), kBack);
    Surface want(64, 32, kBack);
    for (const Copy& copy : c.copies) {
      screen_.QueueCopy(all, copy.to, copy.from, copy.stride);
      const Rect r = copy.to.Intersect(want.Bounds());
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
          want.Row(y)[x] = copy.from[(y - copy.to.top) * copy.stride + (x - copy.to.left)];
    }
    const Surface& got = screen_.Pixels();
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(got.At(x, y), want.At(x, y)) << c.what << " at " << x << "," << y;
  }
}

// A backend that hands out its own framebuffer and counts the waits for it.
class FramebufferBackend : public testing::FakeBackend {
 public:
  FramebufferBackend() : memory(64 * 32, 0) {
    width = 64;
    height = 32;
  }
  std::optional<PixelRows> Framebuffer() override { return PixelRows{memory.data(), 64, 32, 64}; }
  void BeginDraw() override { ++draws; }
  std::vector<Pixel> memory;
  int draws = 0;
};

TEST(ScreenFramebuffer, DrawsStraightIntoTheBackendsMemoryAfterTheDisplayIsDoneWithIt) {
  FramebufferBackend backend;
  Screen screen(backend);
  const Region all(screen.Bounds());
  screen.Paint(all).Fill({1, 1, 3, 3}, 0x123456);
  EXPECT_EQ(backend.memory[1 * 64 + 2], 0x123456u);
  EXPECT_EQ(screen.Pixels().Data(), backend.memory.data());
  EXPECT_EQ(backend.draws, 1);
  // A queued copy waits for the display only when it lands.
  std::vector<Pixel> tile(4 * 4, 0xAB);
  screen.QueueCopy(all, {10, 10, 14, 14}, tile.data(), 4);
  EXPECT_EQ(backend.draws, 1);
  screen.Present();
  EXPECT_EQ(backend.draws, 2);
  EXPECT_EQ(backend.memory[12 * 64 + 12], 0xABu);
  ASSERT_FALSE(backend.presented.empty());
}

TEST(ScreenFramebuffer, AFramebufferOfAnotherShapeIsNotUsed) {
  struct Padded : FramebufferBackend {
    std::optional<PixelRows> Framebuffer() override { return PixelRows{memory.data(), 64, 31, 64}; }
  } backend;
  Screen screen(backend);
  screen.Paint(Region(screen.Bounds())).Fill({0, 0, 64, 32}, 7);
  EXPECT_NE(screen.Pixels().Data(), backend.memory.data());
  EXPECT_EQ(backend.memory[0], 0u);
  EXPECT_EQ(screen.Pixels().At(63, 31), 7u);
}

// A backend that hands out another of two frames at every write after a
// present (the display still holds the one shown), bringing along what the
// screen shows, but for what the write announced it covers: those pixels of
// the new frame are left as garbage, so a write that does not cover them shows.
class TwoFramesBackend : public testing::FakeBackend {
 public:
  TwoFramesBackend() : frames{std::vector<Pixel>(64 * 32, 0), std::vector<Pixel>(64 * 32, 0)} {
    width = 64;
    height = 32;
  }
  std::optional<PixelRows> Framebuffer() override {
    return PixelRows{frames[current].data(), 64, 32, 64};
  }
  void Present(const Surface& screen, std::span<const Rect> changed) override {
    FakeBackend::Present(screen, changed);
    held = true;
  }
  void Overwrites(std::span<const Rect> rects) override { covered.assign(rects.begin(), rects.end()); }
  void BeginDraw() override {
    if (held) {
      const std::size_t next = 1 - current;
      frames[next] = frames[current];
      for (const Rect& r : covered)
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x) frames[next][y * 64 + x] = 0xDEAD;
      current = next;
      held = false;
      ++moves;
    }
    covered.clear();
  }
  std::vector<Pixel> frames[2];
  std::size_t current = 0;
  bool held = false;
  int moves = 0;
  std::vector<Rect> covered;
};

TEST(ScreenFramebuffer, FollowsTheBackendToAnotherFrameAndCoversWhatItAnnounced) {
  TwoFramesBackend backend;
  Screen screen(backend);
  const Region all(screen.Bounds());
  screen.Paint(all).Fill({0, 0, 64, 32}, 0x11);
  screen.Present();

  // Queued copies land in the frame handed out for them, and cover the
  // rectangles they announced; the rest came along.
  std::vector<Pixel> tile(8 * 8, 0xAB);
  screen.QueueCopy(all, {0, 0, 8, 8}, tile.data(), 8);
  screen.QueueCopy(all, {8, 0, 16, 8}, tile.data(), 8);
  const Surface& s = screen.Pixels();
  EXPECT_EQ(backend.moves, 1);
  EXPECT_EQ(s.Data(), backend.frames[backend.current].data());
  EXPECT_EQ(s.At(0, 0), 0xABu);
  EXPECT_EQ(s.At(15, 7), 0xABu);
  EXPECT_EQ(s.At(16, 0), 0x11u);
  EXPECT_EQ(s.At(63, 31), 0x11u);
  screen.Present();

  // A painter announces nothing: everything comes along into the next frame.
  screen.Paint(all).Fill({20, 20, 22, 22}, 0x22);
  EXPECT_EQ(backend.moves, 2);
  EXPECT_EQ(screen.Pixels().Data(), backend.frames[backend.current].data());
  EXPECT_EQ(screen.Pixels().At(0, 0), 0xABu);
  EXPECT_EQ(screen.Pixels().At(21, 21), 0x22u);
}

// Paints a mark at (60, 0) over whatever is there, as the rate display does.
class Mark : public ScreenOverlay {
 public:
  void Paint(Screen& screen, const Region& changed) override {
    ++calls;
    sawChange = !changed.Empty();
    screen.Paint(Region(Rect{60, 0, 64, 4})).Fill({60, 0, 64, 4}, 0xFF);
  }
  int calls = 0;
  bool sawChange = false;
};

TEST_F(ScreenTest, TheOverlayPaintsOverTheLatestDrawingAndIsPresentedWithIt) {
  Mark mark;
  screen_.SetOverlay(&mark);
  screen_.Paint(Region(screen_.Bounds())).Fill(screen_.Bounds(), 0x11);
  const std::vector<Rect> changed = Present();
  screen_.SetOverlay(nullptr);
  EXPECT_EQ(mark.calls, 1);
  EXPECT_TRUE(mark.sawChange);
  EXPECT_EQ(screen_.Pixels().At(61, 1), 0xFFu);
  EXPECT_EQ(screen_.Pixels().At(59, 1), 0x11u);
  Region got;
  for (const Rect& r : changed) got.Add(r);
  EXPECT_TRUE(got.Covers({0, 0, 64, 32}));
}

}  // namespace
}  // namespace drune::platform

// The screen: the one writer of the frame and the one that presents it.
#include "core/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "gfx/rows.h"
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
// where a run repeats the run above it and is copied from the screen (a frame
// large enough to be streamed).
TEST(ScreenRuns, RunsOfCopiesLandAsEachCopyWouldOnItsOwn) {
  constexpr Pixel kBack = 0x00777777;
  for (const auto& [w, h] : {std::pair{64, 32}, std::pair{2048, 2048}}) {
    testing::FakeBackend backend;
    backend.width = w;
    backend.height = h;
    Screen screen(backend);
    ASSERT_EQ(w == 2048, screen.Pixels().Bytes() >= rows::kStreamBytes);
    std::vector<Pixel> a(16 * 8), b(16 * 8), wide(static_cast<std::size_t>(w) * 40);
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
        {"tiles over the whole screen, cut at every edge", tiles(-5, w, -3, h)},
        {"tiles over part of each row", tiles(3, w - 13, 2, h)},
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
         {{{0, -2, w, 20}, wide.data(), w}, {{0, 20, w, 42}, wide.data(), w}}},
    };
    const Region all(screen.Bounds());
    for (const auto& c : cases) {
      screen.Paint(all).Fill(screen.Bounds(), kBack);
      Surface want(w, h, kBack);
      for (const Copy& copy : c.copies) {
        screen.QueueCopy(all, copy.to, copy.from, copy.stride);
        const Rect r = copy.to.Intersect(want.Bounds());
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x)
            want.Row(y)[x] = copy.from[(y - copy.to.top) * copy.stride + (x - copy.to.left)];
      }
      const Surface& got = screen.Pixels();
      for (int y = 0; y < h; ++y) {
        const Pixel* differs = std::mismatch(want.Row(y), want.Row(y) + w, got.Row(y)).first;
        ASSERT_EQ(differs, want.Row(y) + w)
            << c.what << " on " << w << "x" << h << " at " << (differs - want.Row(y)) << "," << y;
      }
    }
  }
}

// A backend that hands out its own framebuffer and counts the waits for it.
class FramebufferBackend : public testing::FakeBackend {
 public:
  FramebufferBackend() : memory(64 * 32, 0) {
    width = 64;
    height = 32;
  }
  std::optional<PixelRows> BeginDraw(std::span<const Rect>) override {
    ++draws;
    return Rows();
  }
  virtual PixelRows Rows() { return {memory.data(), 64, 32, 64}; }
  std::vector<Pixel> memory;
  int draws = 0;
};

TEST(ScreenFramebuffer, DrawsStraightIntoTheBackendsMemoryAfterTheDisplayIsDoneWithIt) {
  FramebufferBackend backend;
  Screen screen(backend);
  const int attached = backend.draws;  // the frame it starts on
  const Region all(screen.Bounds());
  screen.Paint(all).Fill({1, 1, 3, 3}, 0x123456);
  EXPECT_EQ(backend.memory[1 * 64 + 2], 0x123456u);
  EXPECT_EQ(screen.Pixels().Data(), backend.memory.data());
  EXPECT_EQ(backend.draws, attached + 1);
  // A queued copy waits for the display only when it lands.
  std::vector<Pixel> tile(4 * 4, 0xAB);
  screen.QueueCopy(all, {10, 10, 14, 14}, tile.data(), 4);
  EXPECT_EQ(backend.draws, attached + 1);
  screen.Present();
  EXPECT_EQ(backend.draws, attached + 2);
  EXPECT_EQ(backend.memory[12 * 64 + 12], 0xABu);
  ASSERT_FALSE(backend.presented.empty());
}

TEST(ScreenFramebuffer, AFramebufferOfAnotherShapeIsNotUsed) {
  struct Padded : FramebufferBackend {
    PixelRows Rows() override { return {memory.data(), 64, 31, 64}; }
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
  void Present(const Surface& screen, std::span<const Rect> changed) override {
    FakeBackend::Present(screen, changed);
    held = true;
  }
  std::optional<PixelRows> BeginDraw(std::span<const Rect> covered) override {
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
    return PixelRows{frames[current].data(), 64, 32, 64};
  }
  std::vector<Pixel> frames[2];
  std::size_t current = 0;
  bool held = false;
  int moves = 0;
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

// A display that shows a present only when the test says one is due.
class PacedBackend : public testing::FakeBackend {
 public:
  PacedBackend() {
    width = 64;
    height = 32;
  }
  bool PresentDue() override { return due; }
  bool due = false;
};

// What the queue is handed, one entry at a time, and what it should become:
// `from` null is a fill.
struct Queued {
  Rect r;
  const Pixel* from = nullptr;
  Pixel color = 0;
};

// Tiles of 16 x 8 from `from` over columns left..right and rows top..bottom,
// row by row, as the saver's grid is made; `skip` leaves one tile out.
std::vector<Queued> Grid(const Pixel* from, int left, int right, int top, int bottom,
                         Point skip = {-1, -1}) {
  std::vector<Queued> v;
  for (int y = top; y < bottom; y += 8)
    for (int x = left; x < right; x += 16)
      if (x != skip.x || y != skip.y) v.push_back({{x, y, x + 16, y + 8}, from});
  return v;
}

// Indices 0..n-1.
std::vector<std::size_t> First(std::size_t n) {
  std::vector<std::size_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

std::vector<Queued> Then(std::vector<Queued> a, const std::vector<Queued>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Entries that a later run of copies or a later fill covers whole are dropped
// unwritten; everything else lands, and the screen shows what writing them
// all in order would.
TEST(ScreenQueue, WhatALaterRunCoversWholeIsDroppedUnwritten) {
  std::vector<Pixel> a(16 * 8), b(16 * 8);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = 0x100000 + static_cast<Pixel>(i);
    b[i] = 0x200000 + static_cast<Pixel>(i);
  }
  const Pixel* pa = a.data();
  const Pixel* pb = b.data();
  const struct {
    const char* what;
    std::vector<Queued> queued;
    std::vector<std::size_t> dropped;  // indices into queued
  } cases[] = {
      {"a grid of tiles over an earlier copy",
       Then({{{5, 5, 21, 13}, pb}}, Grid(pa, 0, 64, 0, 32)), {0}},
      {"a grid cut at the screen's edges over an earlier grid",
       Then(Grid(pb, -5, 64, -3, 32), Grid(pa, -9, 64, -6, 32)),
       First(25)},
      {"a grid with a hole keeps what shows through it",
       Then({{{20, 10, 36, 18}, pb}}, Grid(pa, 0, 64, 0, 32, {16, 8})), {}},
      {"a fill over earlier copies and fills",
       {{{0, 0, 16, 8}, pa}, {{40, 20, 56, 28}, pb}, {{3, 3, 9, 9}, nullptr, 0x77},
        {{0, 0, 64, 32}, nullptr, 0xFFFFFF}},
       {0, 1, 2}},
      {"a copy partly outside the later cover stays",
       Then({{{30, 12, 46, 20}, pb}}, Grid(pa, 0, 64, 0, 16)), {}},
      {"one later copy over an earlier one", {{{2, 2, 8, 6}, pb}, {{0, 0, 16, 8}, pa}}, {0}},
      {"a later copy inside an earlier one", {{{0, 0, 16, 8}, pa}, {{2, 2, 8, 6}, pb}}, {}},
      {"bands that do not line up cover only their own rows",
       Then(Then({{{8, 4, 24, 12}, pb}, {{0, 12, 16, 20}, pb}}, Grid(pa, 0, 64, 0, 8)),
            Grid(pa, 8, 64, 8, 24)),
       {}},
      {"the screen's fill under a tick's tiles, then the picture over them",
       Then(Then({{{0, 0, 64, 32}, nullptr, 0}}, Grid(pa, 0, 64, 0, 32)),
            {{{0, 0, 64, 32}, nullptr, 0xFFFFFF}, {{24, 12, 40, 20}, pb}}),
       First(17)},
  };
  constexpr Pixel kBack = 0x00555555;
  for (const auto& c : cases) {
    PacedBackend backend;
    Screen screen(backend);
    const Region all(screen.Bounds());
    screen.Paint(all).Fill(screen.Bounds(), kBack);
    Surface want(64, 32, kBack);
    std::uint64_t wantBytes = 0;
    for (std::size_t i = 0; i < c.queued.size(); ++i) {
      const Queued& q = c.queued[i];
      if (q.from != nullptr) {
        screen.QueueCopy(all, q.r, q.from, 16);
      } else {
        screen.QueueFill(all, q.r, q.color);
      }
      const Rect r = q.r.Intersect(want.Bounds());
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
          want.Row(y)[x] =
              q.from != nullptr ? q.from[(y - q.r.top) * 16 + (x - q.r.left)] : q.color;
      if (std::find(c.dropped.begin(), c.dropped.end(), i) == c.dropped.end())
        wantBytes += static_cast<std::uint64_t>(r.Width() * r.Height()) * sizeof(Pixel);
    }
    const std::uint64_t before = screen.BytesWritten();
    screen.Land();
    EXPECT_EQ(screen.BytesWritten() - before, wantBytes) << c.what;
    const Surface& got = screen.Pixels();
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(got.At(x, y), want.At(x, y)) << c.what << " at " << x << "," << y;
  }
}

// While the display would not show a present, the queue waits, rid of what a
// later tick covers, and its sources are held exactly as long as a copy reads
// them; a present that is due lands what is left and hands it over.
TEST(ScreenQueue, APresentNotDueKeepsTheQueueWithoutWhatIsCovered) {
  PacedBackend backend;
  Screen screen(backend);
  const Region all(screen.Bounds());
  std::vector<Pixel> first(16 * 8, 0x11), second(16 * 8, 0x22);
  CopySource one, two;
  auto tick = [&](const std::vector<Pixel>& tile, CopySource& source) {
    for (int y = 0; y < 32; y += 8)
      for (int x = 0; x < 64; x += 16)
        screen.QueueCopy(all, {x, y, x + 16, y + 8}, tile.data(), 16, &source);
  };
  tick(first, one);
  screen.Present();
  EXPECT_TRUE(backend.presented.empty());
  EXPECT_EQ(screen.BytesWritten(), 0u);
  EXPECT_TRUE(one.Read());
  EXPECT_TRUE(screen.Changed());
  tick(second, two);
  screen.Present();
  EXPECT_EQ(screen.BytesWritten(), 0u);
  EXPECT_FALSE(one.Read()) << "covered by the second tick";
  EXPECT_TRUE(two.Read());

  backend.due = true;
  screen.Present();
  EXPECT_EQ(screen.BytesWritten(), 64u * 32u * sizeof(Pixel));
  EXPECT_FALSE(two.Read());
  Region shown;
  for (const Rect& r : backend.presented) shown.Add(r);
  EXPECT_TRUE(shown.Covers(screen.Bounds()));
  EXPECT_EQ(screen.Pixels().At(0, 0), 0x22u);
  EXPECT_EQ(screen.Pixels().At(63, 31), 0x22u);
  EXPECT_FALSE(screen.Changed());
}

// Copies that cover nothing earlier pile up only to the queue's capacity:
// past it they land, in order, whether or not a present is due.
TEST(ScreenQueue, AFullQueueLandsEvenWithoutAPresent) {
  PacedBackend backend;
  backend.width = 128;
  backend.height = 64;
  Screen screen(backend);
  const Region all(screen.Bounds());
  std::vector<Pixel> pixels(2 * 5000);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<Pixel>(i);
  Surface want(128, 64, 0);
  CopySource source;
  for (int i = 0; i < 5000; ++i) {
    // Two pixels each, overlapping the one before by one: none covers another.
    const int x = i % 127, y = i / 127;
    const Rect r{x, y, x + 2, y + 1};
    screen.QueueCopy(all, r, pixels.data() + 2 * i, 2, &source);
    want.Row(y)[x] = pixels[2 * i];
    want.Row(y)[x + 1] = pixels[2 * i + 1];
    if (i % 50 == 0) screen.Present();
  }
  EXPECT_GT(screen.BytesWritten(), 0u);
  EXPECT_TRUE(source.Read());
  const Surface& got = screen.Pixels();
  EXPECT_FALSE(source.Read());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(got.At(x, y), want.At(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace drune::platform

// The zoom-tile timeline against its documented figures.
#include "saver/timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the tick counter, the swinging tile edge and the grid offsets, all of which live in
// globals that the timeline functions read and change. The fixture puts those globals back to
// their starting values before each test, so no test depends on another. RunTicks replays whole
// ticks and records the state after each, while Tiles computes the offsets for one client size and
// then collects the corners. ComputeScroll has to come before TileOrigins, as the walk starts at
// the offsets it leaves behind.
struct Corner {
  int x, y;
};

// The callback TileOrigins calls for each tile. The untyped pointer must be the address of a
// vector of Corner, as Tiles passes it; the cast cannot check that.
void Collect(std::int16_t x, std::int16_t y, void* data) {
  static_cast<std::vector<Corner>*>(data)->push_back({x, y});
}

class TimelineTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  static void Start() {
    // AdvanceCount steps before a tick is judged, so from 0 the first tick has count 1.
    globalcount = 0;
    size = 70;
    movement = 2;
    xscroll = 0;
    yscroll = 0;
  }
  static std::vector<Corner> Tiles(std::int16_t w, std::int16_t h) {
    std::vector<Corner> corners;
    ComputeScroll(w, h);
    TileOrigins(w, h, Collect, &corners);
    return corners;
  }
};

// One tick as the saver window runs it; records what it showed.
struct Tick {
  std::int16_t phase;
  int count;
  int drawn;  // tile edge drawn, 0 when not tiling
  int sizeAfter;
  int movementAfter;
};

// Starts from whatever the globals hold and leaves them at the last tick. The result has ticks + 1
// entries, so run[t] is tick t.
std::vector<Tick> RunTicks(int ticks) {
  std::vector<Tick> out;
  out.push_back({});  // index 0 unused: ticks count from 1
  for (int t = 1; t <= ticks; ++t) {
    Tick k{};
    k.phase = AdvanceCount();
    k.count = globalcount;
    if (k.phase == PHASE_TILING) {
      // Taken before StepSize moves the edge on: tick 1 draws 70 and leaves 72.
      k.drawn = size;
      ComputeScroll(640, 480);
      StepSize();
    }
    k.sizeAfter = size;
    k.movementAfter = movement;
    out.push_back(k);
  }
  return out;
}

TEST_F(TimelineTest, CounterPhasesOverTwoCycles) {
  auto run = RunTicks(2048);
  struct Row {
    int tick, count;
    std::int16_t phase;
  } rows[] = {
      {1, 1, PHASE_TILING},      {766, 766, PHASE_TILING},  {767, 767, PHASE_PICTURE},
      {768, 768, PHASE_HOLD},    {1023, 1023, PHASE_HOLD},  {1024, 0, PHASE_TILING},
      {1025, 1, PHASE_TILING},   {1790, 766, PHASE_TILING}, {1791, 767, PHASE_PICTURE},
      {1792, 768, PHASE_HOLD},   {2047, 1023, PHASE_HOLD},  {2048, 0, PHASE_TILING},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tick);
    EXPECT_EQ(run[r.tick].count, r.count);
    EXPECT_EQ(run[r.tick].phase, r.phase);
  }
  int tiling = 0, picture = 0, hold = 0;
  // Ticks 1025 to 2048 are one full cycle of 1024, with counts 1 to 1023 and then 0. Counts 0 to
  // 766 tile, 767 shows the picture and 768 to 1023 hold: 767 + 1 + 256.
  for (int t = 1025; t <= 2048; ++t) {
    tiling += run[t].phase == PHASE_TILING;
    picture += run[t].phase == PHASE_PICTURE;
    hold += run[t].phase == PHASE_HOLD;
  }
  EXPECT_EQ(tiling, 767);
  EXPECT_EQ(picture, 1);
  EXPECT_EQ(hold, 256);
}

TEST_F(TimelineTest, SwingFiguresAtTheDocumentedTicks) {
  auto run = RunTicks(2048);
  EXPECT_EQ(run[1].drawn, 70);
  EXPECT_EQ(run[1].sizeAfter, 72);
  // Tiling ticks 90, 91, 180, 181 are ticks 90, 91, 180, 181 of the first cycle.
  EXPECT_EQ(run[90].sizeAfter, 250);
  // The direction turns on the tick that reaches the limit, 70 + 90 * 2 = 250, so the widest edge
  // is drawn once, at tick 91.
  EXPECT_EQ(run[90].movementAfter, -2);
  EXPECT_EQ(run[91].drawn, 250);
  EXPECT_EQ(run[91].sizeAfter, 248);
  EXPECT_EQ(run[180].sizeAfter, 70);
  EXPECT_EQ(run[180].movementAfter, 2);
  EXPECT_EQ(run[181].drawn, 70);
  EXPECT_EQ(run[766].drawn, 160);
  EXPECT_EQ(run[766].sizeAfter, 162);
  // Tick 766 left 162, and the picture and hold ticks in between do not step it, so tiling resumes
  // exactly there.
  EXPECT_EQ(run[1024].drawn, 162);
  EXPECT_EQ(run[1790].drawn, 246);
  EXPECT_EQ(run[1790].movementAfter, -2);
  EXPECT_EQ(run[2048].drawn, 244);
  // Picture and hold ticks leave the swing alone.
  for (int t = 767; t <= 1023; ++t) {
    EXPECT_EQ(run[t].drawn, 0);
    EXPECT_EQ(run[t].sizeAfter, 162);
    EXPECT_EQ(run[t].movementAfter, run[766].movementAfter);
  }
}

TEST_F(TimelineTest, EveryTilingTickFollowsTheTriangleWave) {
  auto run = RunTicks(5000);
  int n = 0;
  for (int t = 1; t <= 5000; ++t) {
    if (run[t].phase != PHASE_TILING) continue;
    ++n;
    // The wave repeats every 180 tiling ticks, counted without the others: p = 0 gives 70, p = 90
    // gives 250, p = 91 gives 248 and p = 179 gives 72.
    int p = (n - 1) % 180;
    int expected = p <= 90 ? 70 + 2 * p : 70 + 2 * (180 - p);
    ASSERT_EQ(run[t].drawn, expected) << "tiling tick " << n;
  }
}

struct GridCase {
  std::int16_t w, h, edge;
  int xscroll, yscroll, columns, rows;
};

TEST_F(TimelineTest, GridOffsetsCountsAndCoverage) {
  // For 640 wide and edge 70 the offset is (320 - 35) rem 70 - 70 = -65. Width 0 keeps the sign of
  // the remainder: -35 - 70 = -105.
  const GridCase cases[] = {
      {640, 480, 70, -65, -5, 11, 7},    {640, 480, 72, -4, -12, 9, 7},
      {640, 480, 128, -128, -80, 6, 5},  {640, 480, 160, -80, -160, 5, 4},
      {640, 480, 250, -55, -135, 3, 3},  {800, 600, 70, -55, -15, 13, 9},
      {1024, 768, 70, -13, -1, 15, 11},  {0, 480, 70, -105, -5, 2, 7},
      {100, 480, 250, -325, -135, 2, 3},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " edge " << c.edge);
    size = c.edge;
    auto tiles = Tiles(c.w, c.h);
    EXPECT_EQ(xscroll, c.xscroll);
    EXPECT_EQ(yscroll, c.yscroll);
    // Must stop on a wrong count, because the loops below index tiles by the expected rows and
    // columns.
    ASSERT_EQ(tiles.size(), static_cast<size_t>(c.columns * c.rows));
    // Row by row, left to right, the same columns in every row.
    for (int j = 0; j < c.rows; ++j) {
      for (int i = 0; i < c.columns; ++i) {
        const Corner& t = tiles[static_cast<size_t>(j * c.columns + i)];
        EXPECT_EQ(t.x, c.xscroll + i * c.edge);
        EXPECT_EQ(t.y, c.yscroll + j * c.edge);
      }
    }
    // The listed columns cover 0..w: the first ends right of 0, the last
    // starts before w and the next would not.
    int lastX = c.xscroll + (c.columns - 1) * c.edge;
    int lastY = c.yscroll + (c.rows - 1) * c.edge;
    // The first column may lie wholly left of the client, as with edge 128, where it spans -128 to
    // 0.
    EXPECT_LE(c.xscroll, 0);
    EXPECT_LT(lastX, c.w);
    EXPECT_GE(lastX + c.edge, c.w);
    EXPECT_LT(lastY, c.h);
    EXPECT_GE(lastY + c.edge, c.h);
  }
}

TEST_F(TimelineTest, CentredTileAt640x480EdgesAndLeftEdges) {
  auto tiles = Tiles(640, 480);
  std::vector<int> lefts, tops;
  for (size_t i = 0; i < 11; ++i) lefts.push_back(tiles[i].x);
  // A row holds 11 tiles, so every eleventh entry begins a new one.
  for (size_t j = 0; j < 7; ++j) tops.push_back(tiles[j * 11].y);
  EXPECT_EQ(lefts, (std::vector<int>{-65, 5, 75, 145, 215, 285, 355, 425, 495, 565, 635}));
  EXPECT_EQ(tops, (std::vector<int>{-5, 65, 135, 205, 275, 345, 415}));
  bool centred = false;
  for (const Corner& t : tiles) centred |= (t.x == 285 && t.y == 205);
  EXPECT_TRUE(centred);  // 285 + 35 = 320, 205 + 35 = 240

  size = 250;
  tiles = Tiles(100, 480);
  ASSERT_GE(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].x, -325);
  EXPECT_EQ(tiles[1].x, -75);  // centred on x = 50
}

TEST_F(TimelineTest, PictureOrigins) {
  struct {
    std::int16_t w, h;
    int x, y;
  } cases[] = {{640, 480, 88, 8}, {800, 600, 168, 68}, {1024, 768, 280, 152}, {640, 350, 88, -57}};
  // Half the client minus half the picture: 320 - 232 = 88. At height 350 this is 175 - 232 = -57,
  // so a picture taller than the client starts above it.
  for (const auto& c : cases) {
    std::int16_t x = 0, y = 0;
    PictureOrigin(c.w, c.h, 465, 465, &x, &y);
    EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(y, c.y) << c.w << "x" << c.h;
  }
  // Halves are taken separately: 641 / 2 - 465 / 2 = 320 - 232.
  std::int16_t x = 0, y = 0;
  PictureOrigin(641, 481, 465, 465, &x, &y);
  EXPECT_EQ(x, 88);
  EXPECT_EQ(y, 8);
}

TEST_F(TimelineTest, ExtremeClientSizesStillEndTheWalk) {
  // xscroll = ((16383 - 35) rem 70) - 70 = -32; 469 columns start below 32767,
  // where the next edge would pass the 16-bit range.
  auto tiles = Tiles(32767, 1);
  EXPECT_EQ(xscroll, -32);
  EXPECT_EQ(yscroll, -105);
  EXPECT_EQ(tiles.size(), 469u * 2u);
  // The last column starts at 32728; another 70 would give 32798, above 32767.
  EXPECT_EQ(tiles[468].x, -32 + 468 * 70);
  // Negative sizes (never given by a client rectangle) list two columns, two rows.
  EXPECT_EQ(Tiles(-10, -10).size(), 4u);
}

}  // namespace

// Regions against a plain model: the set of pixels they cover.
#include "gfx/region.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace drune::platform {
namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels Of(const Rect& r) {
  Pixels out;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.insert({x, y});
  return out;
}

// The pixels of a region, checking on the way that its rectangles are disjoint and not empty.
Pixels Of(const Region& region) {
  Pixels out;
  for (const Rect& r : region.Rects()) {
    EXPECT_FALSE(r.Empty());
    for (const auto& p : Of(r)) EXPECT_TRUE(out.insert(p).second) << "overlap at " << p.first << "," << p.second;
  }
  return out;
}

TEST(Region, AgreesWithThePixelsItCovers) {
  std::mt19937 rng(11);
  auto coord = [&] { return static_cast<int>(rng() % 24) - 2; };
  auto rect = [&] {
    const int l = coord(), t = coord();
    return Rect{l, t, l + static_cast<int>(rng() % 12), t + static_cast<int>(rng() % 12)};
  };
  for (int round = 0; round < 200; ++round) {
    Region region;
    Pixels model;
    for (int step = 0; step < 12; ++step) {
      const Rect r = rect();
      const Pixels of = Of(r);
      switch (rng() % 3) {
        case 0:
          region.Add(r);
          model.insert(of.begin(), of.end());
          break;
        case 1:
          region.Subtract(r);
          for (const auto& p : of) model.erase(p);
          break;
        default: {
          region.Intersect(r);
          Pixels kept;
          for (const auto& p : model)
            if (of.count(p)) kept.insert(p);
          model = kept;
        }
      }
      ASSERT_EQ(Of(region), model) << "round " << round << " step " << step;
      const Rect probe = rect();
      const Pixels inProbe = Of(probe);
      bool covered = true;
      for (const auto& p : inProbe) covered = covered && model.count(p) > 0;
      EXPECT_EQ(region.Covers(probe), covered);
      EXPECT_EQ(region.Empty(), model.empty());
    }
    Rect bounds;
    for (const auto& [x, y] : model) bounds = bounds.Union({x, y, x + 1, y + 1});
    EXPECT_EQ(region.Bounds(), bounds);
  }
}

// Changes collected with a cap: up to `most` rectangles stay as they are, one
// more and the region is its bounds; a rectangle already covered adds nothing.
TEST(Region, CapCollapsesToTheBoundsOnlyPastTheLimit) {
  auto column = [](int n) {  // n disjoint 1x1 pixels down a diagonal
    std::vector<Rect> out;
    for (int i = 0; i < n; ++i) out.push_back({i * 2, i * 2, i * 2 + 1, i * 2 + 1});
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Rect> added;
    std::size_t most;
    std::size_t count;  // rectangles held afterwards
  };
  std::vector<Rect> covered = column(4);
  covered.push_back({0, 0, 1, 1});  // again: already held
  covered.push_back({});            // empty
  const Case cases[] = {
      {"under the cap", column(3), 4, 3},
      {"at the cap", column(4), 4, 4},
      {"one over the cap", column(5), 4, 1},
      {"covered and empty rectangles at the cap", covered, 4, 4},
  };
  for (const Case& c : cases) {
    Region region;
    Pixels added;
    Rect bounds;
    for (const Rect& r : c.added) {
      region.Add(r);
      region.Cap(c.most);
      const Pixels of = Of(r);
      added.insert(of.begin(), of.end());
      bounds = bounds.Union(r);
    }
    ASSERT_EQ(region.Count(), c.count) << c.name;
    EXPECT_EQ(Of(region), c.count == 1 ? Of(bounds) : added) << c.name;
  }
}

}  // namespace
}  // namespace drune::platform

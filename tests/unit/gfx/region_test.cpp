// Regions against a plain model: the set of pixels they cover.
#include "gfx/region.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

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

}  // namespace
}  // namespace drune::platform

// One screen over a window on each display: where each window's part of it
// lies, how the changed rectangles reach the parts, and the application's
// activation while the focus passes between the windows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sdl/events.h"
#include "backends/sdl/monitors.h"
#include "backends/sdl/split_output.h"

namespace drune::platform {
namespace {

std::string Show(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}
std::string Show(const std::vector<Rect>& rects) {
  std::string s;
  for (const Rect& r : rects) s += (s.empty() ? "" : " ") + Show(r);
  return s;
}

TEST(ScreenParts, EachWindowAtItsOwnPixelsWhereItsDisplayLies) {
  struct Case {
    const char* name;
    std::vector<DisplayWindow> displays;
    std::vector<Rect> parts;
  };
  const std::vector<Case> cases = {
      {"one display", {{{0, 0, 1280, 720}, {1280, 720}}}, {{0, 0, 1280, 720}}},
      {"side by side",
       {{{0, 0, 1280, 720}, {1280, 720}}, {{1280, 0, 2080, 600}, {800, 600}}},
       {{0, 0, 1280, 720}, {1280, 0, 2080, 600}}},
      {"a display left of the primary",
       {{{0, 0, 1280, 720}, {1280, 720}}, {{-800, 100, 0, 700}, {800, 600}}},
       {{800, 0, 2080, 720}, {0, 100, 800, 700}}},
      {"both at twice the density",
       {{{0, 0, 1280, 720}, {2560, 1440}}, {{1280, 0, 1920, 360}, {1280, 720}}},
       {{0, 0, 2560, 1440}, {2560, 0, 3840, 720}}},
      {"stacked at one and a half",
       {{{0, 0, 1280, 720}, {1920, 1080}}, {{0, 720, 1280, 1440}, {1920, 1080}}},
       {{0, 0, 1920, 1080}, {0, 1080, 1920, 2160}}},
      // The denser display sets the places; the other leaves a gap, no overlap.
      {"one dense, one not",
       {{{0, 0, 1280, 720}, {1280, 720}}, {{1280, 0, 1680, 300}, {800, 600}}},
       {{0, 0, 1280, 720}, {2560, 0, 3360, 600}}},
  };
  for (const Case& c : cases) {
    const std::vector<Rect> parts = ScreenParts(c.displays);
    EXPECT_EQ(Show(parts), Show(c.parts)) << c.name;
    for (std::size_t i = 0; i < parts.size(); ++i)
      for (std::size_t j = i + 1; j < parts.size(); ++j)
        EXPECT_TRUE(parts[i].Intersect(parts[j]).Empty()) << c.name << ": parts " << i << " and " << j;
  }
}

// The mouse in a window comes in screen pixels: the part's origin added, SDL's
// units scaled to the part's pixels, kept inside the part; a warp goes back.
TEST(ScreenParts, WindowPositionsInScreenPixels) {
  struct Case {
    Rect part;
    Point units, at, screen, back;
  };
  for (const Case& c : {
           Case{{0, 0, 1280, 720}, {1280, 720}, {17, 33}, {17, 33}, {17, 33}},
           Case{{1280, 0, 2080, 600}, {800, 600}, {0, 0}, {1280, 0}, {0, 0}},
           Case{{1280, 0, 2080, 600}, {800, 600}, {799, 599}, {2079, 599}, {799, 599}},
           Case{{1280, 0, 2080, 600}, {800, 600}, {900, -5}, {2079, 0}, {799, 0}},  // kept inside
           // twice the density
           Case{{2560, 0, 3360, 600}, {400, 300}, {100, 150}, {2760, 300}, {100, 150}},
       }) {
    const Point p = WindowToScreen(c.part, c.units, c.at);
    EXPECT_EQ(p, c.screen) << Show(c.part) << " at " << c.at.x << "," << c.at.y;
    EXPECT_EQ(ScreenToWindow(c.part, c.units, p), c.back) << Show(c.part);
  }
}

// A part that notes what it is given.
class NotingPart final : public PartOutput {
 public:
  explicit NotingPart(Rect part) : part_(part) {}
  int Width() const override { return part_.Width(); }
  int Height() const override { return part_.Height(); }
  std::string Name() const override { return "noting"; }
  void Take(const Surface&, const Rect& r) override { taken.push_back(r); }
  bool Ready() override { return ready; }
  void Show(std::span<const Rect> rects) override { shown.emplace_back(rects.begin(), rects.end()); }
  bool Reset() override { return resets; }
  const Rect& Part() const override { return part_; }
  bool Place(const Rect& part) override {
    part_ = part;
    return true;
  }

  std::vector<Rect> taken;
  std::vector<std::vector<Rect>> shown;
  bool ready = true;
  bool resets = false;

 private:
  Rect part_;
};

TEST(SplitOutput, WhatChangedGoesToThePartsItTouches) {
  auto left = std::make_unique<NotingPart>(Rect{0, 0, 100, 50});
  auto right = std::make_unique<NotingPart>(Rect{100, 0, 160, 40});
  NotingPart& l = *left;
  NotingPart& r = *right;
  std::vector<std::unique_ptr<PartOutput>> parts;
  parts.push_back(std::move(left));
  parts.push_back(std::move(right));
  SplitOutput split(std::move(parts));
  EXPECT_EQ(split.Width(), 160);
  EXPECT_EQ(split.Height(), 50);
  EXPECT_EQ(split.Name(), "noting");

  const Surface screen(160, 50);
  split.Take(screen, {90, 10, 120, 50});  // across the edge, and below the right part
  split.Take(screen, {10, 10, 20, 20});   // the left part's alone
  EXPECT_EQ(Show(l.taken), "90,10,100,50 10,10,20,20");
  EXPECT_EQ(Show(r.taken), "100,10,120,40");

  const std::vector<Rect> changed = {{10, 10, 20, 20}, {95, 45, 105, 50}};
  split.Show(changed);
  ASSERT_EQ(l.shown.size(), 1u);
  EXPECT_EQ(Show(l.shown[0]), "10,10,20,20 95,45,100,50");
  EXPECT_TRUE(r.shown.empty()) << "below the right part: nothing of it changed";

  // A picture goes to all of them or none; any part that lost its picture
  // asks for the whole screen.
  r.ready = false;
  EXPECT_FALSE(split.Ready());
  r.ready = true;
  EXPECT_TRUE(split.Ready());
  EXPECT_FALSE(split.Reset());
  r.resets = true;
  EXPECT_TRUE(split.Reset());

  // Placed again, the screen reaches to the new parts' edges.
  const std::vector<Rect> placed = {{0, 0, 200, 100}, {400, 0, 500, 80}};
  EXPECT_TRUE(split.Place(placed));
  EXPECT_EQ(split.Width(), 500);
  EXPECT_EQ(split.Height(), 100);
  EXPECT_FALSE(split.Place(std::vector<Rect>{{0, 0, 10, 10}})) << "one rectangle for two parts";
}

}  // namespace
}  // namespace drune::platform

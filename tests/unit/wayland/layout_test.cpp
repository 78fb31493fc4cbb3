// The outputs laid out as one screen: their union at the largest scale, its
// top-left at 0,0, the outputs in their order.
#include <gtest/gtest.h>

#include <vector>

#include "backends/wayland/layout.h"

namespace drune::platform {
namespace {

struct Case {
  const char* name;
  std::vector<OutputPlace> outputs;
  ScreenLayout expected;
};

TEST(WaylandLayout, TheScreenIsTheOutputsUnionAtTheLargestScale) {
  const Case cases[] = {
      {"none", {}, {0, 0, 1, {}}},
      {"one", {{{0, 0}, 1280, 720, 1}}, {1280, 720, 1, {{0, 0, 1280, 720}}}},
      {"side by side, the taller second",
       {{{0, 0}, 1280, 720, 1}, {{1280, 0}, 800, 900, 1}},
       {2080, 900, 1, {{0, 0, 1280, 720}, {1280, 0, 2080, 900}}}},
      // The scale-1 output is drawn at scale 2 too: one screen pixel is one
      // buffer pixel everywhere.
      {"a scale-2 output beside a scale-1 one",
       {{{0, 0}, 640, 360, 2}, {{640, 0}, 800, 600, 1}},
       {2880, 1200, 2, {{0, 0, 1280, 720}, {1280, 0, 2880, 1200}}}},
      // The union's top-left is the origin, wherever the compositor puts it;
      // the first output stays first though it is not leftmost.
      {"left of and above the origin",
       {{{0, 0}, 1920, 1080, 1}, {{-1024, -200}, 1024, 768, 1}},
       {2944, 1280, 1, {{1024, 200, 2944, 1280}, {0, 0, 1024, 768}}}},
      {"a scale below 1 counts as 1", {{{0, 0}, 100, 50, 0}}, {100, 50, 1, {{0, 0, 100, 50}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenLayout got = LayOut(c.outputs);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
    EXPECT_EQ(got.factor, c.expected.factor);
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace drune::platform

// What leaves a full-screen window short of the screen, heard on a private
// Xvfb: another window put above it, and monitors set by hand.
#include "backends/x11/x11_cover.h"

#include <gtest/gtest.h>

#include "x_server.h"

namespace drune::platform {
namespace {

using testing::Millis;

// The screen and the window under watch share this size; the two monitors set later split its
// width, 100 + 220 = 320.
constexpr int kW = 320;
constexpr int kH = 200;

// What the watch heard within `timeout` of news.
X11CoverWatch::News Heard(X11CoverWatch& watch, Millis timeout) {
  // Flags are gathered over repeated reads, so news from an earlier read is not lost to a later
  // empty one.
  X11CoverWatch::News all;
  // Ends at the first news of either kind. Running out of time is no failure here: both flags stay
  // false, which is how a caller sees silence.
  Within(timeout, [&] {
    const X11CoverWatch::News news = watch.Read();
    all.screen |= news.screen;
    all.covered |= news.covered;
    return all.screen || all.covered;
  });
  return all;
}

TEST(X11CoverWatch, HearsAWindowPutAboveButNotOneLoweredBeneath) {
  struct Case {
    const char* name;
    // What another client does; `other` was mapped before ours, so below it.
    std::function<void(XConnection&, ::Window other)> act;
    bool covered;
  };
  const Case cases[] = {
      {"a window mapped", [](XConnection& x, ::Window) { x.MapWindow(100, 50, 40, 40); }, true},
      {"the one below raised", [](XConnection& x, ::Window other) { XRaiseWindow(x.display, other); },
       true},
      {"the lowest circulated to the top",
       [](XConnection& x, ::Window) { XCirculateSubwindowsUp(x.display, DefaultRootWindow(x.display)); },
       true},
      {"the one below lowered further",
       [](XConnection& x, ::Window other) { XLowerWindow(x.display, other); }, false},
  };
  for (const Case& c : cases) {
    // A fresh server for each case, so no window of an earlier case disturbs the stacking order.
    testing::Xvfb server(kW, kH, kX11FirstDisplay, kX11LastDisplay);
    if (server.Empty()) GTEST_SKIP() << server.Failure();
    XConnection x(server.Display());
    ASSERT_NE(x.display, nullptr);
    // The order of these two calls matters: a newly mapped window lies above its older siblings,
    // so ours ends up covering the other.
    const ::Window other = x.MapWindow(10, 10, 50, 50);
    const ::Window ours = x.MapWindow(0, 0, kW, kH);
    const std::unique_ptr<X11CoverWatch> watch = X11CoverWatch::Watch(server.Display(), ours);
    ASSERT_TRUE(watch) << c.name;
    Heard(*watch, Millis(200));  // what came of the watch's own start
    c.act(x, other);
    XSync(x.display, False);
    // Expected news returns as soon as it is heard, within 2000 ms; expected silence costs the
    // full 300 ms.
    const X11CoverWatch::News news = Heard(*watch, Millis(c.covered ? 2000 : 300));
    EXPECT_EQ(news.covered, c.covered) << c.name;
    EXPECT_FALSE(news.screen) << c.name;
  }
}

TEST(X11CoverWatch, HearsMonitorsSetByHandAndReadsThem) {
  testing::Xvfb server(kW, kH, kX11FirstDisplay, kX11LastDisplay);
  if (server.Empty()) GTEST_SKIP() << server.Failure();
  XConnection x(server.Display());
  ASSERT_NE(x.display, nullptr);
  const std::unique_ptr<X11CoverWatch> watch =
      X11CoverWatch::Watch(server.Display(), x.MapWindow(0, 0, kW, kH));
  ASSERT_TRUE(watch);
  Heard(*watch, Millis(200));
  EXPECT_EQ(watch->Monitors(), (std::vector<Rect>{{0, 0, kW, kH}}));

  ASSERT_EQ(server.Run("xrandr --setmonitor left 100/100x200/100+0+0 screen >/dev/null"), 0);
  // The asterisk makes this monitor the primary, quoted so that a shell leaves it alone.
  ASSERT_EQ(server.Run("xrandr --setmonitor '*right' 220/100x200/100+100+0 none >/dev/null"), 0);
  EXPECT_TRUE(Heard(*watch, Millis(2000)).screen);
  // The primary comes first though it was set second and lies to the right: it starts at 100 and
  // is 220 wide, so its right edge is 320.
  EXPECT_EQ(watch->Monitors(), (std::vector<Rect>{{100, 0, kW, kH}, {0, 0, 100, kH}}));
}

}  // namespace
}  // namespace drune::platform

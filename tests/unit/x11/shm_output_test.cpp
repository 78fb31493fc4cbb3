// The shared-memory output on a private Xvfb, with MIT-SHM and without: what
// is drawn into its frame, or taken from a picture elsewhere, reaches the
// window, and a show sends only the rectangles it is given.
#include "backends/x11/x11_shm_output.h"

#include <gtest/gtest.h>

#include "x_server.h"

namespace drune::platform {
namespace {

using testing::Millis;

constexpr int kScreenW = 320;
constexpr int kScreenH = 240;
constexpr Rect kWindow{40, 30, 240, 130};  // on the screen

constexpr Pixel kRed = 0xCC3300, kBlue = 0x336699, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// The screen once the pixel at `x`, `y` of the window is `want` (or the last
// shot when it never is).
testing::Image ShotWhen(const testing::Xvfb& server, int x, int y, Pixel want) {
  return testing::ScreenShotWhen(
      server, kScreenW, kScreenH,
      [&](const testing::Image& s) { return s.At(kWindow.left + x, kWindow.top + y) == want; },
      Millis(3000));
}

TEST(X11ShmOutput, ShowsWhatIsDrawnAndOnlyTheRectanglesShown) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    const char* output;
  };
  for (const Case& c : {Case{"shared memory", {}, "x11-shm"},
                        Case{"plain puts", {"-extension", "MIT-SHM"}, "x11"}}) {
    testing::Xvfb server(kScreenW, kScreenH, kX11FirstDisplay, kX11LastDisplay, c.serverArgs);
    if (server.Empty()) GTEST_SKIP() << server.Failure();
    XConnection x(server.Display());
    ASSERT_NE(x.display, nullptr);
    const ::Window window = x.MapWindow(kWindow.left, kWindow.top, kWindow.Width(), kWindow.Height());
    std::string error;
    const std::unique_ptr<X11ShmOutput> out = X11ShmOutput::Create(server.Display(), window, error);
    ASSERT_TRUE(out) << c.name << ": " << error;
    EXPECT_EQ(out->Name(), c.output);
    ASSERT_EQ(out->Width(), kWindow.Width());
    ASSERT_EQ(out->Height(), kWindow.Height());

    // Drawn straight into the frame the server reads.
    const std::optional<PixelRows> rows = out->BeginDraw({});
    ASSERT_TRUE(rows) << c.name;
    Surface frame = Surface::Over(rows->pixels, rows->width, rows->height);
    frame.Fill({0, 0, 100, 100}, kRed);
    frame.Fill({100, 0, 200, 100}, kBlue);
    const Rect whole = frame.Bounds();
    out->Show({&whole, 1});
    testing::Image shot = ShotWhen(server, 150, 50, kBlue);
    EXPECT_EQ(shot.At(kWindow.left + 10, kWindow.top + 90), kRed) << c.name;
    EXPECT_EQ(shot.At(kWindow.left + 150, kWindow.top + 50), kBlue) << c.name;

    // Two changes, one of them shown.
    out->BeginDraw({});
    frame.Fill({10, 10, 30, 30}, kGreen);
    frame.Fill({120, 50, 140, 70}, kWhite);
    const Rect shown{10, 10, 30, 30};
    out->Show({&shown, 1});
    shot = ShotWhen(server, 20, 20, kGreen);
    EXPECT_EQ(shot.At(kWindow.left + 20, kWindow.top + 20), kGreen) << c.name;
    EXPECT_EQ(shot.At(kWindow.left + 130, kWindow.top + 60), kBlue) << c.name << ": not shown yet";

    // A picture drawn elsewhere is taken into the frame, then shown.
    Surface elsewhere(kWindow.Width(), kWindow.Height(), kWhite);
    const Rect taken{0, 0, 50, 20};
    out->Take(elsewhere, taken);
    out->Show({&taken, 1});
    shot = ShotWhen(server, 25, 5, kWhite);
    EXPECT_EQ(shot.At(kWindow.left + 25, kWindow.top + 5), kWhite) << c.name;
    EXPECT_EQ(shot.At(kWindow.left + 25, kWindow.top + 25), kGreen) << c.name;
  }
}

// SDL's connection made the window and may not have sent it yet: the output
// over it syncs that connection before its own asks for the window.
TEST(X11ShmOutput, OverAnotherConnectionsWindowNotYetSent) {
  testing::Xvfb server(kScreenW, kScreenH, kX11FirstDisplay, kX11LastDisplay);
  if (server.Empty()) GTEST_SKIP() << server.Failure();
  XConnection x(server.Display());
  ASSERT_NE(x.display, nullptr);
  const ::Window window = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 64, 32,
                                              0, 0, 0);
  std::string error;
  const std::unique_ptr<X11ShmOutput> out = X11ShmOutput::Over(x.display, window, error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ(std::make_pair(out->Width(), out->Height()), std::make_pair(64, 32));
}

TEST(X11ShmOutput, WhatCannotBeDrawnIntoIsSaid) {
  testing::Xvfb server(kScreenW, kScreenH, kX11FirstDisplay, kX11LastDisplay);
  if (server.Empty()) GTEST_SKIP() << server.Failure();
  struct Case {
    std::string display;
    unsigned long window;
    std::string said;
  };
  for (const Case& c : {Case{":59999", 1, "x11: cannot open a connection to the X display ':59999'"},
                        Case{server.Display(), 0x7fffff, "x11: cannot read the window's attributes"}}) {
    std::string error;
    EXPECT_FALSE(X11ShmOutput::Create(c.display, c.window, error)) << c.said;
    EXPECT_EQ(error, c.said);
  }
}

}  // namespace
}  // namespace drune::platform

// The daemon's window backend on a window of a private Xvfb: the platform's
// Screen draws into it, a new size of the window becomes a Resize and is
// followed, the window's end is the run's (status 0), and nothing is shown
// while the server's own saver is on.
#include "backends/x11/xwindow_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/exit_status.h"
#include "core/screen.h"
#include "gfx/region.h"
#include "support/x_connection.h"

namespace drune::platform {
namespace {

using testing::Millis;
using Kind = InputEvent::Kind;

// Apart from other test programs' displays.
constexpr int kFirstDisplay = 251;
// The range starts right after the 231 to 250 of the other X tests, so programs run side by side
// do not compete for a display.
constexpr int kLastDisplay = 270;
constexpr int kScreenW = 320;
constexpr int kScreenH = 240;
// The edges are left, top, right and bottom, so the window is 160 by 120. It lies off the screen's
// origin, so a picture drawn at the wrong place shows in the shots.
constexpr Rect kWindow{40, 30, 200, 150};  // on the screen

constexpr Pixel kRed = 0xCC3300, kBlue = 0x336699, kGreen = 0x00FF00;

// Each test gets its own server and mapped window. The connection here plays the other program,
// which moves, resizes or destroys the window, while the backend is opened by the test itself.
class XWindowBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<testing::Xvfb>(kScreenW, kScreenH, kFirstDisplay, kLastDisplay);
    // A skip or a failed assertion in SetUp keeps the test's body from running, so the bodies may
    // use the server and the connection unchecked.
    if (server_->Empty()) GTEST_SKIP() << server_->Failure();
    // Create is given a window but no display name, so the variable must name the private server
    // before a backend is opened.
    setenv("DISPLAY", server_->Display().c_str(), 1);
    x_ = std::make_unique<testing::XConnection>(server_->Display());
    ASSERT_NE(x_->display, nullptr);
    window_ = x_->MapWindow(kWindow.left, kWindow.top, kWindow.Width(), kWindow.Height());
  }

  // No window means the root. A failure is only recorded here, since a fatal assertion cannot be
  // used in a function that returns a value; callers assert the result themselves.
  std::unique_ptr<XWindowBackend> Open(std::optional<unsigned long> window) {
    std::string error;
    std::unique_ptr<XWindowBackend> b = XWindowBackend::Create({window}, error);
    EXPECT_TRUE(b) << error;
    return b;
  }

  // Fills `r` through the Screen, as the platform draws, and waits until the
  // picture has gone to the display; false when it never does.
  static bool Draw(XWindowBackend& b, Screen& screen, const Rect& r, Pixel color) {
    // Taken before painting, so that a present made by the first Present call counts too.
    const std::uint64_t before = b.Frames().Presents();
    screen.Paint(Region(r)).Fill(r, color);
    screen.Present();
    // At most 100 waits of up to 20 ms, about two seconds. Events returned by Wait are dropped
    // here, so a test that expects one must fetch it with Next and not draw in between.
    for (int i = 0; i < 100 && b.Frames().Presents() == before; ++i) {
      b.Wait(b.Now() + 20);
      screen.Present();
    }
    return b.Frames().Presents() > before;
  }

  // The next event within `ms`.
  static std::optional<InputEvent> Next(XWindowBackend& b, std::uint32_t ms) {
    const std::uint32_t deadline = b.Now() + ms;
    // The signed difference holds when the 32-bit clock wraps: at 0xFFFFFFF0 with 300 ms the
    // deadline is 0x11C, and the difference is still 300. Wait may come back empty early, hence
    // the loop.
    while (static_cast<std::int32_t>(deadline - b.Now()) > 0)
      if (std::optional<InputEvent> e = b.Wait(deadline)) return e;
    return std::nullopt;
  }

  // The screen once the pixel at `x`, `y` (screen pixels) is `want`, else the last shot.
  testing::Image ShotWhen(int x, int y, Pixel want) const {
    return testing::ScreenShotWhen(
        *server_, kScreenW, kScreenH, [&](const testing::Image& s) { return s.At(x, y) == want; },
        Millis(3000));
  }

  // Members are destroyed in reverse order, so the connection goes before the server it talks to.
  std::unique_ptr<testing::Xvfb> server_;
  std::unique_ptr<testing::XConnection> x_;
  ::Window window_ = 0;
};

TEST_F(XWindowBackendTest, TheScreenIsTheWindowGivenOrTheRoot) {
  struct Case {
    const char* name;
    std::optional<unsigned long> window;
    Rect on;  // where the screen lies on the X screen
  };
  // The fixture's window stays mapped during the root case, so the pixels probed there, (30, 20),
  // (5, 5) and (319, 239), all lie outside it.
  for (const Case& c : {Case{"a window", window_, kWindow},
                        Case{"the root", std::nullopt, {0, 0, kScreenW, kScreenH}}}) {
    const std::unique_ptr<XWindowBackend> b = Open(c.window);
    ASSERT_TRUE(b) << c.name;
    ASSERT_EQ(b->ScreenWidth(), c.on.Width()) << c.name;
    ASSERT_EQ(b->ScreenHeight(), c.on.Height()) << c.name;
    Screen screen(*b);
    ASSERT_TRUE(Draw(*b, screen, screen.Bounds(), kRed)) << c.name;
    ASSERT_TRUE(Draw(*b, screen, {10, 10, 50, 40}, kBlue)) << c.name;
    const testing::Image shot = ShotWhen(c.on.left + 30, c.on.top + 20, kBlue);
    EXPECT_EQ(shot.At(c.on.left + 30, c.on.top + 20), kBlue) << c.name;
    EXPECT_EQ(shot.At(c.on.left + 5, c.on.top + 5), kRed) << c.name;
    // Right and bottom edges are exclusive, so this is the last pixel of the screen drawn to.
    EXPECT_EQ(shot.At(c.on.right - 1, c.on.bottom - 1), kRed) << c.name;
  }
}

TEST_F(XWindowBackendTest, ANewSizeIsAResizeAndAMoveIsNone) {
  const std::unique_ptr<XWindowBackend> b = Open(window_);
  ASSERT_TRUE(b);
  Screen screen(*b);
  ASSERT_TRUE(Draw(*b, screen, screen.Bounds(), kRed));

  XMoveWindow(x_->display, window_, 20, 10);
  XSync(x_->display, False);
  EXPECT_EQ(Next(*b, 300), std::nullopt) << "the same size, somewhere else";

  XResizeWindow(x_->display, window_, 260, 200);
  XSync(x_->display, False);
  const std::optional<InputEvent> e = Next(*b, 2000);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Resize);
  EXPECT_EQ(std::make_pair(e->x, e->y), std::make_pair(260, 200));
  // The event carries the new size; the backend is given it first, then the Screen that draws over
  // it, both before the next Draw.
  b->Resize(e->x, e->y);
  screen.Resize(e->x, e->y);
  EXPECT_EQ(std::make_pair(b->ScreenWidth(), b->ScreenHeight()), std::make_pair(260, 200));
  ASSERT_TRUE(Draw(*b, screen, screen.Bounds(), kGreen));
  // The window now starts at (20, 10) and is 260 by 200, so its last pixel is (279, 209), which
  // the old 160 by 120 would not reach.
  const testing::Image shot = ShotWhen(20 + 259, 10 + 199, kGreen);
  EXPECT_EQ(shot.At(20 + 259, 10 + 199), kGreen) << "drawn to the new size's corner";
  EXPECT_EQ(shot.At(20, 10), kGreen);
}

TEST_F(XWindowBackendTest, TheWindowDestroyedEndsTheRunWithStatusZero) {
  const std::unique_ptr<XWindowBackend> b = Open(window_);
  ASSERT_TRUE(b);
  Screen screen(*b);
  ASSERT_TRUE(Draw(*b, screen, screen.Bounds(), kRed));
  // Destroyed over another connection, so the backend can learn of it only from the server.
  XDestroyWindow(x_->display, window_);
  XSync(x_->display, False);
  const std::optional<InputEvent> e = Next(*b, 2000);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Stop);
  EXPECT_EQ(e->status, kExitOk);
  EXPECT_EQ(e->signal, 0);
}

TEST_F(XWindowBackendTest, NothingIsShownWhileTheServersSaverIsOnAndTheLastPictureAfter) {
  const std::unique_ptr<XWindowBackend> b = Open(window_);
  ASSERT_TRUE(b);
  Screen screen(*b);
  ASSERT_TRUE(Draw(*b, screen, screen.Bounds(), kRed));

  ASSERT_EQ(server_->Run("xset s activate"), 0);
  // The backend has to have noticed the saver before the next Draw, or blue could still be
  // presented.
  ASSERT_TRUE(testing::Within(Millis(2000), [&] { return !b->Frames().PresentDue(); }));
  // Draw goes through all its waits before it gives up, and the blue it painted stays in the
  // Screen for the check below.
  EXPECT_FALSE(Draw(*b, screen, screen.Bounds(), kBlue)) << "shown under the server's saver";

  ASSERT_EQ(server_->Run("xset s reset"), 0);
  const std::uint64_t before = b->Frames().Presents();
  // Nothing is painted here: only Present is repeated, so the blue in the final shot can only come
  // from the Draw made under the saver.
  for (int i = 0; i < 100 && b->Frames().Presents() == before; ++i) {
    b->Wait(b->Now() + 20);
    screen.Present();
  }
  EXPECT_GT(b->Frames().Presents(), before) << "the picture held is shown once the saver goes";
  const testing::Image shot = ShotWhen(kWindow.left + 5, kWindow.top + 5, kBlue);
  EXPECT_EQ(shot.At(kWindow.left + 5, kWindow.top + 5), kBlue);
}

TEST_F(XWindowBackendTest, AWindowThatIsNotThereIsNamed) {
  std::string error;
  EXPECT_FALSE(XWindowBackend::Create({0x7fffff}, error));
  EXPECT_EQ(error, "x11: no window 0x7fffff on the display '" + server_->Display() + "'");
}

}  // namespace
}  // namespace drune::platform

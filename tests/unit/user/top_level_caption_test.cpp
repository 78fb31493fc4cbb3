// A desktop backend hears where each top-level window's caption is, in the
// window's own pixels: the bar that moves the window, right of its
// system-menu box, above its client area; none without a caption.
#include "user_fixture.h"

namespace drune::platform::testing {
namespace {

using TopLevelCaption = CoreTest;

TEST_F(TopLevelCaption, IsTheBarAboveTheClientRightOfTheSystemMenuBox) {
  constexpr DWORD kDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION;
  HWND plain = Top({10, 10, 210, 110}, WS_EX_DLGMODALFRAME, 0, kDialog);
  HWND menu = Top({20, 20, 220, 120}, WS_EX_DLGMODALFRAME, 0, kDialog | WS_SYSMENU);
  HWND bare = Top({30, 30, 130, 80}, 0, 0, WS_POPUP | WS_VISIBLE);
  Pump(0);
  ASSERT_FALSE(backend.topLevels.empty());
  auto told = [&](HWND h) {
    for (const TopLevelWindow& w : backend.topLevels.back())
      if (w.id == h) return w;
    ADD_FAILURE() << "not told: " << h;
    return TopLevelWindow{};
  };
  EXPECT_TRUE(told(bare).caption.Empty());

  const Rect bar = told(plain).caption;
  RECT client;
  GetClientRect(plain, &client);
  EXPECT_GT(bar.top, 0) << "inside the frame";
  EXPECT_EQ(bar.left, bar.top) << "the frame is as wide on every side";
  EXPECT_EQ(bar.right, 200 - bar.left);
  EXPECT_GE(bar.Height(), 10);
  EXPECT_LE(bar.bottom, 100 - client.bottom) << "above the client area";

  const Rect right = told(menu).caption;
  EXPECT_EQ(right.left, bar.left + bar.Height()) << "the system-menu box is square and not on it";
  EXPECT_EQ(right.right, bar.right);
  EXPECT_EQ(right.top, bar.top);
  EXPECT_EQ(right.bottom, bar.bottom);

  // The window's own pixels: it stays where the window goes.
  MoveWindow(plain, 100, 90, 200, 100, TRUE);
  Pump(0);
  EXPECT_EQ(told(plain).rect.left, 100);
  EXPECT_EQ(told(plain).caption, bar);
}

}  // namespace
}  // namespace drune::platform::testing

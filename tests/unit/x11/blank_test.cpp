// Whether the display shows anything, on a private Xvfb whose own saver is
// brought on and off (XForceScreenSaver, through xset): blanking or drawing
// its pattern, the server's saver leaves nothing of ours to see.
#include "backends/x11/x11_blank.h"

#include <gtest/gtest.h>

#include "backends/x11/x11_errors.h"
#include "x_server.h"

namespace drune::platform {
namespace {

using testing::Millis;

TEST(X11Blank, TheServersOwnSaverDarkensTheDisplayUntilItGoes) {
  struct Case {
    const char* name;
    const char* kind;  // xset's choice of what the saver shows
    bool window;       // it shows it in a window over everything (a blank screen needs none)
  };
  for (const Case& c : {Case{"blank", "xset s blank", false}, Case{"pattern", "xset s noblank", true}}) {
    testing::Xvfb server(320, 200, kX11FirstDisplay, kX11LastDisplay);
    if (server.Empty()) GTEST_SKIP() << server.Failure();
    ASSERT_EQ(server.Run(c.kind), 0);
    const std::unique_ptr<X11Blank> blank = X11Blank::Watch(server.Display());
    ASSERT_TRUE(blank) << c.name;
    EXPECT_GE(blank->Fd(), 0);
    EXPECT_FALSE(blank->Dark(0)) << c.name;
    EXPECT_EQ(blank->Covering(), 0u);

    ASSERT_EQ(server.Run("xset s activate"), 0);
    EXPECT_TRUE(Within(Millis(2000), [&] { return blank->Dark(0); })) << c.name;
    const unsigned long saver = blank->Covering();
    EXPECT_NE(saver, 0u) << c.name << ": the saver's window, which a raise must stay beneath";
    if (c.window) {
      XConnection x(server.Display());
      XWindowAttributes a{};
      ErrorTrap trap;  // a window that is not there must fail the test, not end it
      ASSERT_NE(XGetWindowAttributes(x.display, saver, &a), 0) << c.name;
      ASSERT_FALSE(trap.Caught(x.display)) << c.name;
      EXPECT_EQ(a.map_state, IsViewable) << c.name;
      EXPECT_TRUE(a.x <= 0 && a.y <= 0 && a.x + a.width >= 320 && a.y + a.height >= 200)
          << c.name << ": " << a.width << "x" << a.height << "+" << a.x << "+" << a.y;
    }

    ASSERT_EQ(server.Run("xset s reset"), 0);
    EXPECT_TRUE(Within(Millis(2000), [&] { return !blank->Dark(0); })) << c.name;
    EXPECT_EQ(blank->Covering(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace drune::platform

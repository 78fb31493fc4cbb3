// The monitors as the server reports them (Xinerama's heads, RandR's
// monitors on a server of today), on a private Xvfb: the primary first.
#include "backends/x11/x11_heads.h"

#include <gtest/gtest.h>

#include "x_server.h"

namespace drune::platform {
namespace {

TEST(XineramaHeads, AreTheServersMonitorsThePrimaryFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::vector<Rect> heads;
  };
  const Case cases[] = {
      {"one screen", {}, {{0, 0, 640, 480}}},
      {"two monitors, the right one primary",
       {"xrandr --setmonitor left 240/100x480/100+0+0 screen",
        "xrandr --setmonitor '*right' 400/100x480/100+240+0 none"},
       {{240, 0, 640, 480}, {0, 0, 240, 480}}},
  };
  for (const Case& c : cases) {
    testing::Xvfb server(640, 480, kX11FirstDisplay, kX11LastDisplay);
    if (server.Empty()) GTEST_SKIP() << server.Failure();
    for (const std::string& command : c.commands)
      ASSERT_EQ(server.Run(command + " >/dev/null"), 0) << c.name << ": " << command;
    EXPECT_EQ(XineramaHeads(server.Display().c_str()), c.heads) << c.name;
    XConnection x(server.Display());
    ASSERT_NE(x.display, nullptr);
    EXPECT_EQ(XineramaHeadsOn(x.display), c.heads) << c.name << ", over a connection given";
  }
}

}  // namespace
}  // namespace drune::platform

// Xft.dpi: as xrdb leaves it on a real server, and the reading of resource strings.
#include "backends/x11/x11_dpi.h"

#include <gtest/gtest.h>

#include "x_server.h"

namespace drune::platform {
namespace {

TEST(XftDpi, IsTheResourceTheServerHadWhenTheConnectionOpened) {
  testing::Xvfb server(320, 200, kX11FirstDisplay, kX11LastDisplay);
  if (server.Empty()) GTEST_SKIP() << server.Failure();
  {
    // Scoped so that this connection is gone before the resources are set. Xlib keeps the resource
    // string it got on opening, so a later value needs a new connection.
    XConnection none(server.Display());
    ASSERT_NE(none.display, nullptr);
    EXPECT_EQ(XftDpi(none.display), std::nullopt) << "a server without resources";
  }
  testing::TempDir dir;
  // Another resource stands before the one wanted, so the value must be found by its name and not
  // by its place.
  testing::WriteFile(dir.Path() / "resources", "Xcursor.size: 24\nXft.dpi: 144\n");
  ASSERT_EQ(server.Run("xrdb -merge " + (dir.Path() / "resources").string()), 0);
  XConnection set(server.Display());
  ASSERT_NE(set.display, nullptr);
  EXPECT_EQ(XftDpi(set.display), 144);
}

TEST(XftDpi, IsReadFromResourceStrings) {
  struct Case { const char* resources; std::optional<int> dpi; };
  // A tab, spaces or nothing may precede the number, the final newline may be missing, and 120.4
  // gives 120. A longer name that merely ends in Xft.dpi does not match, and text, 0 and 99999
  // give no value.
  for (const Case& c : {Case{"Xft.dpi:\t144\n", 144}, Case{"Xcursor.size: 24\nXft.dpi: 192\n", 192},
                        Case{"Xft.dpi:96", 96}, Case{"Xft.dpi: 120.4\nXft.hinting: 1\n", 120},
                        Case{"", std::nullopt}, Case{"Xft.antialias: 1\n", std::nullopt},
                        Case{"MyXft.dpi: 200\n", std::nullopt}, Case{"Xft.dpi: lots\n", std::nullopt},
                        Case{"Xft.dpi: 0\n", std::nullopt}, Case{"Xft.dpi: 99999\n", std::nullopt}}) {
    EXPECT_EQ(XftDpiIn(c.resources), c.dpi) << c.resources;
  }
}

}  // namespace
}  // namespace drune::platform

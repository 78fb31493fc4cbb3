// Configuration on a desktop on a real X server (a private Xvfb, no window
// manager): each way of drawing the windows shows their pixels where the
// windows are, and an owned window stays the dialog of its owner's.
#include "backends/sdl/sdl_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "leak_check.h"
#include "support/xvfb.h"

namespace drune::platform {
namespace {

constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

// The X window id of the visible window with this exact name, 0 for none.
unsigned long WindowNamed(const testing::Xvfb& x, const std::string& name) {
  return std::strtoul(
      x.Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null").c_str(), nullptr, 10);
}

TEST(SdlDesktop, EachWayOfDrawingShowsTheWindowsAndKeepsTheirOwner) {
  testing::Xvfb server(kScreenW, kScreenH, 91, 120);
  if (server.Empty()) GTEST_SKIP() << server.Failure();
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  for (const PresentPath path : {PresentPath::Shm, PresentPath::Gl}) {
    const char* name = path == PresentPath::Shm ? "shm" : "gl";
    std::string error;
    SdlDesktopOptions options;
    options.present = path;
    options.displays.x11 = server.Display();
    auto b = SdlDesktopBackend::Create(options, error);
    ASSERT_TRUE(b) << name << ": " << error;
    testing::PinLoadedLibraries();
    EXPECT_EQ(b->PresentName(), "sdl");

    // A window of its own is centred on the monitor; the one it owns stays
    // where the platform has it.
    const TopLevelWindow owner{0x12, 0, {0, 0, 200, 100}, "Owner", {}};
    const TopLevelWindow owned{0x14, 0x12, {350, 270, 450, 330}, "Owned", {}};
    const std::vector<TopLevelWindow> windows = {owned, owner};
    b->TopLevels(windows);
    const std::optional<InputEvent> moved = b->Wait(b->Now() + 50);
    ASSERT_TRUE(moved) << name;
    EXPECT_EQ(moved->kind, InputEvent::Kind::Moved);
    EXPECT_EQ(Point(moved->x, moved->y), Point(300, 250)) << name;
    const std::vector<TopLevelWindow> placed = {
        owned, {0x12, 0, {300, 250, 500, 350}, "Owner", {}}};
    b->TopLevels(placed);

    // Each window shows its own part of the screen.
    Surface screen(kScreenW, kScreenH, 0x000000);
    screen.Fill({300, 250, 500, 350}, 0x336699);
    screen.Fill({350, 270, 450, 330}, 0xCC3300);
    const Rect all = screen.Bounds();
    b->Frames().Present(screen, {&all, 1});
    for (int i = 0; i < 20 && b->Wait(b->Now() + 20);) ++i;
    const std::vector<unsigned char> rgb = server.ReadScreen();
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kScreenW) * kScreenH * 3);
    auto at = [&](int x, int y) {
      const std::size_t i = (static_cast<std::size_t>(y) * kScreenW + static_cast<std::size_t>(x)) * 3;
      return MakePixel(rgb[i], rgb[i + 1], rgb[i + 2]);
    };
    EXPECT_EQ(at(305, 255), 0x336699u) << name;
    EXPECT_EQ(at(499, 349), 0x336699u) << name;
    EXPECT_EQ(at(400, 300), 0xCC3300u) << name;

    // X11's WM_NAME is in ISO 8859-1: a hyphen for the dash.
    const unsigned long ownerId = WindowNamed(server, "Drune! - Owner"),
                        ownedId = WindowNamed(server, "Drune! - Owned");
    ASSERT_NE(ownerId, 0u) << name;
    ASSERT_NE(ownedId, 0u) << name;
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%lx", ownerId);
    EXPECT_NE(server.Output("xprop -id " + std::to_string(ownedId) + " WM_TRANSIENT_FOR").find(hex),
              std::string::npos)
        << name << ": the owned window is the owner's dialog";
    EXPECT_NE(server.Output("xprop -id " + std::to_string(ownerId) + " _NET_WM_NAME")
                  .find("\"Drune! \xE2\x80\x93 Owner\""),
              std::string::npos)
        << name;
    EXPECT_NE(server.Output("xprop -id " + std::to_string(ownerId) + " WM_CLASS").find("\"drune\""),
              std::string::npos)
        << name;

    // The display's close request: the program's for a window of its own,
    // the window's own for an owned one.
    for (const auto& [id, kind] : {std::pair{ownedId, InputEvent::Kind::Close},
                                   std::pair{ownerId, InputEvent::Kind::Quit}}) {
      ASSERT_EQ(server.Run(std::string(DRUNE_X_CLIENT) + " close " + std::to_string(id)), 0);
      std::optional<InputEvent> e;
      for (int i = 0; i < 50; ++i) {
        e = b->Wait(b->Now() + 20);
        if (e && (e->kind == InputEvent::Kind::Close || e->kind == InputEvent::Kind::Quit)) break;
      }
      ASSERT_TRUE(e.has_value()) << name;
      EXPECT_EQ(e->kind, kind) << name;
      if (kind == InputEvent::Kind::Close) {
        EXPECT_EQ(e->window, 0x14) << name;
      }
    }
  }
}

}  // namespace
}  // namespace drune::platform

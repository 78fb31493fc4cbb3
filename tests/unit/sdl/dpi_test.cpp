// The display's density: the desktop's Xft.dpi, else SDL's estimate snapped.
#include "backends/sdl/dpi.h"

#include <gtest/gtest.h>

namespace drune::platform {
namespace {

// Checks the two sources of the display's density: the Xft.dpi line of the X resources, and an
// estimate snapped to a fixed density. A missing, unreadable or out-of-range resource gives no
// value rather than a default.
TEST(DisplayDpi, XftDpiIsReadFromTheResources) {
  struct Case { const char* resources; std::optional<int> dpi; };
  for (const Case& c : {Case{"Xft.dpi:\t144\n", 144}, Case{"Xcursor.size: 24\nXft.dpi: 192\n", 192},
                        Case{"Xft.dpi:96", 96}, Case{"Xft.dpi: 120.4\nXft.hinting: 1\n", 120},
                        Case{"", std::nullopt}, Case{"Xft.antialias: 1\n", std::nullopt},
                        Case{"MyXft.dpi: 200\n", std::nullopt}, Case{"Xft.dpi: lots\n", std::nullopt},
                        Case{"Xft.dpi: 0\n", std::nullopt}, Case{"Xft.dpi: 99999\n", std::nullopt}}) {
    EXPECT_EQ(XftDpi(c.resources), c.dpi) << c.resources;
  }
}

// Snapping is not to the nearest density: 131 stays at 96 although 144 is closer, while 140 goes
// up to 144. Zero and negative estimates give 96.
TEST(DisplayDpi, EstimatesSnapToTheDensitiesDrawnAt) {
  struct Case { float estimate; int dpi; };
  for (const Case& c : {Case{93.5f, 96}, Case{101.f, 96}, Case{131.f, 96}, Case{140.f, 144},
                        Case{185.f, 192}, Case{290.f, 288}, Case{0.f, 96}, Case{-3.f, 96}}) {
    EXPECT_EQ(SnapDpi(c.estimate), c.dpi) << c.estimate;
  }
}

}  // namespace
}  // namespace drune::platform

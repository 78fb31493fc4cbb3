// The display's density where the desktop does not say: SDL's estimate snapped.
#include "backends/sdl/dpi.h"

#include <gtest/gtest.h>

namespace drune::platform {
namespace {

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

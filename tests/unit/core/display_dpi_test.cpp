// The display's density where the desktop does not say: an estimate snapped,
// and 96 where the monitor's size is not physical.
#include "core/display_dpi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace drune::platform {
namespace {

TEST(DisplayDpi, EstimatesSnapToTheDensitiesDrawnAt) {
  struct Case { double estimate; int dpi; };
  for (const Case& c : {Case{93.5, 96}, Case{101, 96}, Case{131, 96}, Case{140, 144},
                        Case{185, 192}, Case{290, 288}, Case{0, 96}, Case{-3, 96},
                        Case{26377, 96}, Case{HUGE_VAL, 96}, Case{NAN, 96}}) {
    EXPECT_EQ(SnapDpi(c.estimate), c.dpi) << c.estimate;
  }
}

// What compositors report: a physical monitor, mutter's 0 mm, kwin's -1 mm,
// and a millimetre or so that no monitor is.
TEST(DisplayDpi, SizesThatAreNotPhysicalGiveNoEstimate) {
  struct Case { int pixels, millimetres; std::optional<double> dpi; };
  for (const Case& c : {Case{1920, 508, 96.0}, Case{3840, 600, 162.56}, Case{1280, 0, {}},
                        Case{1280, -1, {}}, Case{1280, 1, {}}, Case{0, 300, {}}}) {
    const std::optional<double> dpi = DpiOfSize(c.pixels, c.millimetres);
    ASSERT_EQ(dpi.has_value(), c.dpi.has_value()) << c.pixels << " px over " << c.millimetres << " mm";
    if (dpi) {
      EXPECT_NEAR(*dpi, *c.dpi, 0.01);
    }
  }
  EXPECT_EQ(SnapDpi(DpiOfSize(1280, -1).value_or(0)), 96);
}

}  // namespace
}  // namespace drune::platform

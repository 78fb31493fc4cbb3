/*
 * Turns a monitor's size into a text density in steps of 48.
 */
#include "core/display_dpi.h"

#include <cmath>

namespace drune::platform {

int SnapDpi(double estimate) {
  // Negated so that a NaN gives 96 too.
  if (!(estimate >= 132.0) || estimate > kMostDpi) return 96;
  // 150 / 48 rounds to 3, giving 144.
  return static_cast<int>(std::lround(estimate / 48.0)) * 48;
}

std::optional<double> DpiOfSize(int pixels, int millimetres) {
  if (pixels <= 0 || millimetres <= 0) return std::nullopt;
  const double dpi = pixels * 25.4 / millimetres;
  if (dpi > kMostDpi) return std::nullopt;
  return dpi;
}

}  // namespace drune::platform

// The display's density for text where the desktop does not set one: an
// estimate from a monitor's size, snapped to the densities dialogs were drawn
// at, so that a monitor that reports 93 or 101 dpi keeps the 96-dpi look. A
// size that is not physical (none, zero, negative, or absurd: a virtual
// output's -1 mm makes tens of thousands) gives 96, on every display.
#pragma once

#include <optional>

namespace drune::platform {

// Densities above this are no monitor's: the size they come from is made up.
inline constexpr double kMostDpi = 1000;

// An estimate to the density drawn at: 96 below 132 and for one that is not
// physical, else the nearest multiple of 48.
int SnapDpi(double estimate);

// The estimate of a monitor `pixels` across and `millimetres` wide; nothing
// for a width that is not physical.
std::optional<double> DpiOfSize(int pixels, int millimetres);

}  // namespace drune::platform

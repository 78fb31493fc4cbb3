// The display's density for text: the desktop's own setting (on X11 the
// Xft.dpi resource, x11_dpi.h), else what SDL reckons from the monitor's
// size, snapped to the densities dialogs were drawn at, so that a monitor
// that reports 93 or 101 dpi keeps the 96-dpi look.
#pragma once

#include <optional>

struct SDL_Window;

namespace drune::platform {

std::optional<int> DisplayDpi(SDL_Window* window);

// SDL's estimate to the density drawn at: 96 below 132, else the nearest multiple of 48.
int SnapDpi(float estimate);

}  // namespace drune::platform

// The display's density for text: the desktop's own setting (on X11 the
// Xft.dpi resource, x11_dpi.h), else what SDL reckons from the monitor's
// size, snapped (core/display_dpi.h).
#pragma once

#include <optional>

struct SDL_Window;

namespace drune::platform {

std::optional<int> DisplayDpi(SDL_Window* window);

}  // namespace drune::platform

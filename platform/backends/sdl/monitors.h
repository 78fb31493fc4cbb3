// The display's monitors, in the display's pixels, the primary first: on X11
// the heads the server reports through Xinerama (RandR monitors included),
// else SDL's displays.
#pragma once

#include <vector>

#include "gfx/geometry.h"

namespace drune::platform {

std::vector<Rect> DisplayMonitors();

// The smallest rectangle holding every monitor.
Rect Desktop(const std::vector<Rect>& monitors);

// The monitors relative to the desktop's top-left corner.
std::vector<Rect> OnDesktop(const std::vector<Rect>& monitors, const Rect& desktop);

}  // namespace drune::platform

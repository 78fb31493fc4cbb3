// The monitors of an X screen as the server reports them through Xinerama
// (on a server of today, RandR's monitors, the primary first), in the screen's
// pixels; none when it reports none.
#pragma once

#include <vector>

#include "gfx/geometry.h"

struct _XDisplay;

namespace drune::platform {

std::vector<Rect> XineramaHeadsOn(_XDisplay* display);
// The same over a connection of its own to the display named (null: $DISPLAY).
std::vector<Rect> XineramaHeads(const char* displayName);

}  // namespace drune::platform

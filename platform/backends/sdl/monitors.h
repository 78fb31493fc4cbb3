// The display's monitors, in the display's pixels, the primary first: on X11
// the heads the server reports through Xinerama (RandR monitors included),
// else SDL's displays.
#pragma once

#include <span>
#include <vector>

#include "gfx/geometry.h"

namespace drune::platform {

std::vector<Rect> DisplayMonitors();

// The smallest rectangle holding every monitor.
Rect Desktop(const std::vector<Rect>& monitors);

// The monitors relative to the desktop's top-left corner.
std::vector<Rect> OnDesktop(const std::vector<Rect>& monitors, const Rect& desktop);

// A display's rectangle in SDL's units, and the size in pixels of the window
// that covers it.
struct DisplayWindow {
  Rect bounds;
  Point pixels;
};

// The part of the screen each display's window shows, in screen pixels from
// the screen's top-left corner: each of its window's own pixel size, placed
// where its display lies at the highest density among them. Displays of one
// density make a screen that is exactly their union in pixels; of several,
// they still never overlap (a display of a lower density leaves a part of the
// screen beside it that no window shows).
std::vector<Rect> ScreenParts(std::span<const DisplayWindow> displays);

// A position in a window of `units` size (the units SDL reports the mouse in)
// that shows `part` of the screen, in screen pixels, kept inside the part;
// and a screen position in the window.
Point WindowToScreen(const Rect& part, Point units, Point at);
Point ScreenToWindow(const Rect& part, Point units, Point p);

}  // namespace drune::platform

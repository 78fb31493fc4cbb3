// What GDI asks of the window manager: where a window's device context draws.
#pragma once

#include <cstdint>

#include "gfx/geometry.h"
#include "gfx/region.h"

namespace drune::platform {

class WindowGeometry {
 public:
  virtual ~WindowGeometry() = default;
  // The screen position of `hwnd`'s client area (with `whole`, of the whole
  // window) in `origin`, and the part of it that shows (inside the screen and
  // the ancestors' client areas, not under a window above it), in screen
  // pixels. Null when there is no such window. The region stays valid until
  // the next change of the window tree.
  virtual const Region* Visible(std::uint16_t hwnd, bool whole, Point& origin) = 0;
};

}  // namespace drune::platform

// What GDI needs to know of windows: where a window's client area lies and
// which of it is visible. The window manager implements it.
#pragma once

#include <cstdint>
#include <vector>

#include "surface.h"

namespace drune::platform {

class WindowDcSource {
 public:
  virtual ~WindowDcSource() = default;
  // Where `hwnd`'s client area starts on the screen, and the parts of it that are visible
  // (inside the screen, not under a window above it), in screen pixels. False: no such window.
  virtual bool ClientGeometry(std::uint16_t hwnd, Point& clientOrigin,
                              std::vector<Rect>& visible) = 0;
  // Pixels of the screen inside `r` changed.
  virtual void ScreenChanged(const Rect& r) = 0;
};

}  // namespace drune::platform

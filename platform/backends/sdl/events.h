// SDL's events as the platform's input: keys through the keyboard table,
// mouse positions in screen pixels (reported only when they change), the
// display's focus as the application's activation, its close request as Quit.
#pragma once

#include <optional>

#include "core/backend.h"
#include "gfx/geometry.h"

union SDL_Event;

namespace drune::platform {

class SdlPresenter;

class SdlEvents {
 public:
  // The screen's size in pixels and the window's in the units SDL reports the mouse in.
  SdlEvents(Point pixels, Point window) : pixels_(pixels), window_(window) {}

  // The event's input, if any; window events the presenter must hear go to it.
  std::optional<InputEvent> Translate(const SDL_Event& ev, SdlPresenter& presenter);

  Point ToPixels(int x, int y) const;
  Point ToWindow(Point p) const;
  // The pointer is known to stand at `p` (warped there, or read): no move is reported for it.
  void PointerAt(Point p) { lastMouse_ = p; }

 private:
  Point pixels_;
  Point window_;
  std::optional<Point> lastMouse_;
  bool active_ = true;
};

}  // namespace drune::platform

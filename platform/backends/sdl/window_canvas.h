// Where a top-level window's pixels go on the display: SDL's window surface
// (shared memory on X11, or a texture of SDL's renderer).
#pragma once

#include <memory>
#include <span>

#include "gfx/geometry.h"
#include "gfx/surface.h"

struct SDL_Window;

namespace drune::platform {

class WindowCanvas {
 public:
  virtual ~WindowCanvas() = default;
  // Copies `areas` of `screen` (screen pixels) into the window, which shows
  // the screen's `rect`, and puts them on the display.
  virtual void Draw(const Surface& screen, const Rect& rect, std::span<const Rect> areas) = 0;
};

// SDL's window surface.
class SdlSurfaceCanvas final : public WindowCanvas {
 public:
  // Black from the start. Made before the window is first shown or given an
  // owner: SDL may make the window again to give it a surface.
  explicit SdlSurfaceCanvas(SDL_Window* window);
  void Draw(const Surface& screen, const Rect& rect, std::span<const Rect> areas) override;

 private:
  SDL_Window* window_;
};

}  // namespace drune::platform

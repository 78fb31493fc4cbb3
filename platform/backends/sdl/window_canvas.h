// Where a top-level window's pixels go on the display: SDL's window surface
// (shared memory on X11, a texture of SDL's renderer on Wayland), or on
// Wayland buffers of the compositor's shared memory (wayland/shm_canvas.h).
#pragma once

#include <memory>
#include <span>

#include "gfx/geometry.h"
#include "gfx/surface.h"

struct SDL_Window;

namespace drune::platform {

class ShmCanvas;
class ShmCanvases;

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

// Buffers of our own in the compositor's shared memory, on the surface SDL
// made for the window.
class WlShmWindowCanvas final : public WindowCanvas {
 public:
  // Null when SDL gives no Wayland surface for the window on `shm`'s connection.
  static std::unique_ptr<WlShmWindowCanvas> Create(ShmCanvases& shm, SDL_Window* window);
  ~WlShmWindowCanvas() override;
  void Draw(const Surface& screen, const Rect& rect, std::span<const Rect> areas) override;

 private:
  explicit WlShmWindowCanvas(std::unique_ptr<ShmCanvas> canvas);
  std::unique_ptr<ShmCanvas> canvas_;
};

}  // namespace drune::platform

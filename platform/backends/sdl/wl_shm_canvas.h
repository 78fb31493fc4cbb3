// Windows drawn through the compositor's shared memory (wl_shm) under SDL's
// Wayland driver, where SDL has no window surface to give (its window
// surfaces there are textures of a GL renderer, which needs EGL): buffers of
// our own, attached to the surface SDL made for the window. SDL attaches
// nothing to a window it draws nothing into, so the two never meet.
//
// The wl_shm global is bound on an event queue of our own: SDL reads the
// connection, and our listeners (buffer releases) run only when we dispatch
// that queue, never inside SDL's event pump.
#pragma once

#include <memory>
#include <string>

#include "backends/sdl/window_canvas.h"

struct SDL_Window;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;

namespace drune::platform {

class WlShm {
 public:
  // The compositor's wl_shm over the connection of `window` (any window of
  // SDL's); null and a one-line message when it is not on Wayland or has none.
  static std::unique_ptr<WlShm> Connect(SDL_Window* window, std::string& error);
  ~WlShm();
  WlShm(const WlShm&) = delete;
  WlShm& operator=(const WlShm&) = delete;

  // A canvas for a window on the same connection; null when SDL gives no
  // Wayland surface for it.
  std::unique_ptr<WindowCanvas> Canvas(SDL_Window* window);

 private:
  friend class WlShmCanvas;
  WlShm() = default;

  wl_display* display_ = nullptr;  // SDL's
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
};

}  // namespace drune::platform

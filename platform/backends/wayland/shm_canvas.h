// Pictures drawn through the compositor's shared memory (wl_shm) onto
// surfaces another part of the program made and reads the connection of
// (SDL's Wayland windows, where SDL has no window surface to give: its window
// surfaces there are textures of a GL renderer, which needs EGL): buffers of
// our own, from shm_memory.h, attached to that surface. The other part
// attaches nothing to a surface it draws nothing into, so the two never meet.
//
// The wl_shm global is bound on an event queue of our own: the connection's
// owner reads it, and our listeners (buffer releases) run only when we
// dispatch that queue, never inside the owner's event pump.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/surface.h"

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

namespace drune::platform {

class ShmCanvas;

class ShmCanvases {
 public:
  // The compositor's wl_shm over `display`; null and a one-line reason when
  // the connection fails or the compositor has none.
  static std::unique_ptr<ShmCanvases> Connect(wl_display* display, std::string& error);
  ~ShmCanvases();
  ShmCanvases(const ShmCanvases&) = delete;
  ShmCanvases& operator=(const ShmCanvases&) = delete;

  wl_display* display() const { return display_; }
  // A canvas over `surface`, a surface of the same connection.
  std::unique_ptr<ShmCanvas> Canvas(wl_surface* surface);

 private:
  friend class ShmCanvas;
  ShmCanvases() = default;

  wl_display* display_ = nullptr;  // the owner's
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
};

// One surface's pictures: what it shows is kept, so that a buffer made later
// starts from it, and each buffer is brought up to date with what changed
// since it was last drawn before it is attached again.
class ShmCanvas {
 public:
  ~ShmCanvas();
  ShmCanvas(const ShmCanvas&) = delete;
  ShmCanvas& operator=(const ShmCanvas&) = delete;

  // Copies `areas` of `screen` (screen pixels) into the surface, which shows
  // the screen's `rect`, and commits them. Changes that find no free buffer
  // wait for the next draw.
  void Draw(const Surface& screen, const Rect& rect, std::span<const Rect> areas);

 private:
  friend class ShmCanvases;
  struct Buffer;
  ShmCanvas(ShmCanvases& shm, wl_surface* surface);
  Buffer* Free();
  std::unique_ptr<Buffer> Make();

  ShmCanvases& shm_;
  wl_surface* surface_;  // the owner's
  Surface picture_;      // what the surface shows
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace drune::platform

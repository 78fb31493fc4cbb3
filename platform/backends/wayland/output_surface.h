// An output's surface of ours: the lock's (session_lock.h) while the session
// is locked, or where the compositor cannot lock, the full-screen saver's
// window on it (toplevel.h). Its configure gives its size in logical pixels;
// the outputs' screen (output_screen.h) draws, presents and paces both alike.
#pragma once

#include <cstdint>
#include <memory>

#include "backends/wayland/frame_callback.h"
#include "backends/wayland/toplevel.h"

struct ext_session_lock_surface_v1;
struct wl_compositor;
struct wl_output;
struct wl_surface;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;

namespace drune::platform {

struct OutputSurface {
  OutputSurface() = default;
  ~OutputSurface();
  OutputSurface(const OutputSurface&) = delete;
  OutputSurface& operator=(const OutputSurface&) = delete;

  // The saver's full-screen window on `output`, titled "Drune!"; committed
  // empty, so that the compositor configures it. A configure that leaves the
  // size to us gives it the output's (`width` x `height`, logical).
  void ShowFullScreen(wl_compositor* compositor, xdg_wm_base* shell,
                      zxdg_decoration_manager_v1* decorations, wl_output* output,
                      std::int32_t width, std::int32_t height);
  // A configure of `w` x `h` (logical), to be acknowledged.
  void Configure(std::int32_t w, std::int32_t h);
  // Acknowledges the last configure: call with the first buffer of its size.
  void Acknowledge();

  wl_surface* surface = nullptr;
  ext_session_lock_surface_v1* role = nullptr;  // while locked
  std::unique_ptr<XdgToplevel> window;          // full screen
  FrameCallback frame;  // the next picture's wait; once one came, the output shows ours
  std::int32_t width = 0;        // logical, 0 until configured
  std::int32_t height = 0;
  bool activated = false;        // the full-screen window is the compositor's active one
  bool closeAsked = false;       // the compositor asked to close the window
  std::uint32_t configureSerial = 0;
  bool ackPending = false;
  bool* changed = nullptr;  // set when a configure brings a new size
};

}  // namespace drune::platform

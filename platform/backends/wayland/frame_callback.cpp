/*
 * Paces a surface's pictures: CommitFrame attaches and damages a buffer, and Ask ties a callback
 * to that commit. When the callback fires, Wait reports nothing awaited.
 */
#include "backends/wayland/frame_callback.h"

#include <wayland-client.h>

namespace drune::platform {

FrameCallback::~FrameCallback() { Done(); }

void FrameCallback::Done() {
  if (callback_ != nullptr) wl_callback_destroy(callback_);
  callback_ = nullptr;
}

void FrameCallback::Ask(wl_surface* surface, std::uint32_t now) {
  static const wl_callback_listener kDone = {
      [](void* d, wl_callback*, std::uint32_t) {
        auto& f = *static_cast<FrameCallback*>(d);
        // The proxy is spent once it fired; destroying it here also clears what Wait reports,
        // while came_ stays set for good.
        f.Done();
        f.came_ = true;
      },
  };
  Done();
  callback_ = wl_surface_frame(surface);
  wl_callback_add_listener(callback_, &kDone, this);
  askedAt_ = now;
}

void CommitFrame(wl_surface* surface, std::int32_t scale, wl_buffer* buffer,
                 std::span<const Rect> changed, const Rect& area, FrameCallback& frame,
                 std::span<const FrameWait> before, std::uint32_t now) {
  wl_surface_set_buffer_scale(surface, scale);
  wl_surface_attach(surface, buffer, 0, 0);
  for (const Rect& r : changed) {
    // Damage counts from the buffer's corner: with area.left 1920, a change from 1900 to 2000
    // becomes x 0, width 80.
    const Rect d = r.Intersect(area);
    if (d.Empty()) continue;
    wl_surface_damage_buffer(surface, d.left - area.left, d.top - area.top, d.Width(), d.Height());
  }
  // One that stopped drawing keeps the callback it waits for; a retry gives it up.
  if (AsksFrame(before, frame.Wait())) frame.Ask(surface, now);
  wl_surface_commit(surface);
}

}  // namespace drune::platform

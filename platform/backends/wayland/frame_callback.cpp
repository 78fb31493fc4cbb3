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
        f.Done();
        f.came_ = true;
      },
  };
  Done();
  callback_ = wl_surface_frame(surface);
  wl_callback_add_listener(callback_, &kDone, this);
  askedAt_ = now;
}

}  // namespace drune::platform

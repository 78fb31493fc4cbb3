// A frame callback of a window's surface: asked before a picture's commit,
// done once the compositor has shown it; frame_pacing.h tells from its wait
// when the next picture may go.
#pragma once

#include <cstdint>

#include "backends/present/frame_pacing.h"

struct wl_callback;
struct wl_surface;

namespace drune::platform {

class FrameCallback {
 public:
  FrameCallback() = default;
  ~FrameCallback();
  FrameCallback(const FrameCallback&) = delete;
  FrameCallback& operator=(const FrameCallback&) = delete;

  // Asks one of `surface` for its next commit, in place of one still awaited.
  void Ask(wl_surface* surface, std::uint32_t now);
  FrameWait Wait() const { return {callback_ != nullptr, askedAt_}; }
  // One came: the surface shows a picture of ours.
  bool Came() const { return came_; }

 private:
  void Done();

  wl_callback* callback_ = nullptr;  // the callback awaited
  std::uint32_t askedAt_ = 0;
  bool came_ = false;
};

}  // namespace drune::platform

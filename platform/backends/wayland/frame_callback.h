// A frame callback of a window's surface: asked before a picture's commit,
// done once the compositor has shown it; frame_pacing.h tells from its wait
// when the next picture may go. And that commit, the same for every surface
// of ours that shows the screen's frames.
#pragma once

#include <cstdint>
#include <span>

#include "backends/present/frame_pacing.h"
#include "gfx/geometry.h"

struct wl_buffer;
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

// Commits `buffer` on `surface` at `scale`, damaged where `changed` meets
// `area` (the buffer's rectangle, in the pixels of `changed`), asking `frame`
// for a callback unless it still waits for one and `before` (every surface's
// wait before this show) lets it keep that one.
void CommitFrame(wl_surface* surface, std::int32_t scale, wl_buffer* buffer,
                 std::span<const Rect> changed, const Rect& area, FrameCallback& frame,
                 std::span<const FrameWait> before, std::uint32_t now);

}  // namespace drune::platform

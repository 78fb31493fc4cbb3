// Where the Screen's pictures go: the display's side of a frame. A write is
// begun with what it covers and is told where to write; what changed is
// presented when a present is due. A displaying backend's presenter is one
// (present/presenter.h), the headless backend another.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "gfx/geometry.h"
#include "gfx/surface.h"

namespace drune::platform {

class FrameTarget {
 public:
  virtual ~FrameTarget() = default;

  // The Screen is about to write, covering `covered` whole without reading
  // it (and maybe more): returns once the display has finished reading what
  // was last presented, with where to write. That is memory the display
  // shows the screen from (rows of the screen's size, `width` pixels apart,
  // the Screen's pixel format), which may be another frame than last time,
  // holding what the screen shows but for `covered`; or nothing, and the
  // Screen keeps its pixels in memory of its own. What it hands out stays
  // valid until the next BeginDraw or the backend's Resize().
  virtual std::optional<PixelRows> BeginDraw(std::span<const Rect> covered) {
    (void)covered;
    return std::nullopt;
  }
  // Whether a picture presented now reaches the display now: false while the
  // display still holds the last one or its refresh is not over, and while it
  // shows nothing (its monitors blanked or off). After a false answer the
  // Screen keeps what changed (queued copies unlanded) and asks again at the
  // next present; the backend's Wait then returns, with nothing, once a
  // present is due.
  virtual bool PresentDue() { return true; }
  // The screen changed inside `changed` (disjoint rectangles).
  virtual void Present(const Surface& screen, std::span<const Rect> changed) = 0;
  // How many pictures have reached the display so far (the rate display's count).
  virtual std::uint64_t Presents() const { return 0; }
  // Whether the display shows nothing now: its monitors blanked or off, or
  // none of its outputs drawing. The timers stand still meanwhile, and the
  // backend's Wait returns, with nothing, once it shows again.
  virtual bool Dark() { return false; }
  // Input came, which ends a blanking: the display is asked again now.
  virtual void Woken() {}
};

}  // namespace drune::platform

// Where the presenter's pictures go: one way of putting the screen on the
// display (X11 shared memory, or SDL's renderer and a texture).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gfx/geometry.h"
#include "gfx/surface.h"

namespace drune::platform {

class PresentOutput {
 public:
  virtual ~PresentOutput() = default;

  // The output's size in pixels: the screen.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // "x11-shm", "x11" or "gl": what the rate display and the tools name.
  virtual std::string Name() const = 0;

  // The screen is about to write, covering `covered` whole: returns once the
  // display has read what it was last shown, with memory the screen may draw
  // into, shown as it is (no copy; it may be another than last time); none
  // when the output keeps pictures of its own and takes them with Take.
  virtual std::optional<PixelRows> BeginDraw(std::span<const Rect> covered) {
    (void)covered;
    return std::nullopt;
  }
  // The changed rectangle `r` of `screen` goes into the output's own picture.
  virtual void Take(const Surface& screen, const Rect& r) { (void)screen; (void)r; }
  // Whether the display takes a picture now: a compositor that paces its
  // clients by frame callbacks has sent the last one. Until then the
  // presenter holds the changes.
  virtual bool Ready() { return true; }
  // While not Ready: when the clock alone makes it so (a callback given up
  // on); nothing when only the display can.
  virtual std::optional<std::uint32_t> ReadyAt() { return std::nullopt; }
  // Puts the rectangles taken (or drawn into the framebuffer) on the display.
  virtual void Show(std::span<const Rect> rects) = 0;
  // The output lost its picture (a renderer's device reset): true when it
  // must be given the whole screen again.
  virtual bool Reset() { return false; }
};

}  // namespace drune::platform

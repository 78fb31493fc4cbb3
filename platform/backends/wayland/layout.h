// Where each output stands in the one screen the platform draws.
//
// An output's rectangle is its logical one (position and size) times the
// largest scale of all outputs, which is every surface's buffer scale: one
// screen pixel is one buffer pixel on every output, and an output of a
// smaller scale is drawn at the larger one (the compositor scales it down).
// The screen is the union of those rectangles, moved so that its top-left is
// 0,0; the outputs keep their order (the first is the primary monitor).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/geometry.h"

namespace drune::platform {

// An output as the compositor describes it, in logical pixels.
struct OutputPlace {
  Point at;
  int width = 0;
  int height = 0;
  std::int32_t scale = 1;
};

struct ScreenLayout {
  int width = 0;
  int height = 0;
  std::int32_t factor = 1;  // the buffer scale of every surface
  std::vector<Rect> rects;  // each output's, screen pixels, in the outputs' order
  friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

// Empty (no rectangles, 0x0) for no outputs.
ScreenLayout LayOut(std::span<const OutputPlace> outputs);

// Where `x`, `y` on a surface (its logical pixels) stand on a screen of
// `width` x `height` (both above 0), the surface's buffer at `origin`
// (screen pixels) and `scale`: clamped to the screen.
Point OnScreen(Point origin, std::int32_t scale, double x, double y, int width, int height);

}  // namespace drune::platform

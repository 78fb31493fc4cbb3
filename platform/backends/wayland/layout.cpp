/*
 * Puts logical output rectangles on one common scale and shifts them to a shared origin, then maps
 * surface points onto the result.
 */
#include "backends/wayland/layout.h"

#include <algorithm>
#include <cmath>

namespace drune::platform {

ScreenLayout LayOut(std::span<const OutputPlace> outputs) {
  ScreenLayout layout;
  for (const OutputPlace& o : outputs) layout.factor = std::max(layout.factor, std::max(1, o.scale));
  const std::int32_t f = layout.factor;
  Rect all;
  for (const OutputPlace& o : outputs) {
    const Rect r{o.at.x * f, o.at.y * f, (o.at.x + o.width) * f, (o.at.y + o.height) * f};
    layout.rects.push_back(r);
    // Example: 1920x1080 outputs at x -1920 (scale 1) and 0 (scale 2) span -3840 to 3840 here,
    // then shift by 3840 to start at 0 and 3840.
    all = all.Empty() ? r : all.Union(r);
  }
  for (Rect& r : layout.rects) r = r.Offset(-all.left, -all.top);
  layout.width = all.Width();
  layout.height = all.Height();
  return layout;
}

Point OnScreen(Point origin, std::int32_t scale, double x, double y, int width, int height) {
  const int px = origin.x + static_cast<int>(std::floor(x * scale));
  const int py = origin.y + static_cast<int>(std::floor(y * scale));
  return {std::clamp(px, 0, width - 1), std::clamp(py, 0, height - 1)};
}

}  // namespace drune::platform

/*
 * Lists the monitors and converts positions between the desktop, the screen and single windows.
 * The union from Desktop supplies the origin that OnDesktop subtracts, and a rectangle from
 * ScreenParts can serve as the part in both point conversions. Right and bottom edges lie outside
 * a rectangle.
 */
#include "backends/sdl/monitors.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backends/x11/x11_heads.h"

namespace drune::platform {

std::vector<Rect> DisplayMonitors() {
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
    std::vector<Rect> heads = XineramaHeads(nullptr);
    if (!heads.empty()) return heads;
  }
  std::vector<Rect> displays;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) == 0) displays.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
  }
  return displays;
}

Rect Desktop(const std::vector<Rect>& monitors) {
  Rect all;
  for (const Rect& m : monitors) all = all.Union(m);
  return all;
}

std::vector<Rect> OnDesktop(const std::vector<Rect>& monitors, const Rect& desktop) {
  std::vector<Rect> out;
  out.reserve(monitors.size());
  // A monitor left of the primary has negative coordinates: with the desktop's left at -1920, it
  // moves to 0.
  for (const Rect& m : monitors) out.push_back(m.Offset(-desktop.left, -desktop.top));
  return out;
}

std::vector<Rect> ScreenParts(std::span<const DisplayWindow> displays) {
  Rect all;
  double density = 0;
  for (const DisplayWindow& d : displays) {
    all = all.Union(d.bounds);
    if (d.bounds.Width() > 0) density = std::max(density, double(d.pixels.x) / d.bounds.Width());
    if (d.bounds.Height() > 0) density = std::max(density, double(d.pixels.y) / d.bounds.Height());
  }
  std::vector<Rect> parts;
  parts.reserve(displays.size());
  for (const DisplayWindow& d : displays) {
    // With displays 1000 units wide side by side, the first of 2000 pixels and the second of 1000,
    // the density is 2 and the second starts at 2000.
    const int left = static_cast<int>(std::lround((d.bounds.left - all.left) * density));
    const int top = static_cast<int>(std::lround((d.bounds.top - all.top) * density));
    parts.push_back({left, top, left + d.pixels.x, top + d.pixels.y});
  }
  return parts;
}

Point WindowToScreen(const Rect& part, Point units, Point at) {
  if (units.x > 0 && units.x != part.Width()) at.x = at.x * part.Width() / units.x;
  if (units.y > 0 && units.y != part.Height()) at.y = at.y * part.Height() / units.y;
  // The part must not be empty, or the clamp's bounds would cross.
  return {std::clamp(part.left + at.x, part.left, part.right - 1),
          std::clamp(part.top + at.y, part.top, part.bottom - 1)};
}

Point ScreenToWindow(const Rect& part, Point units, Point p) {
  // Division drops fractions, so a round trip can shift: with 100 units over 150 pixels, 1 becomes
  // 1 and returns as 0.
  const Point in{p.x - part.left, p.y - part.top};
  return {part.Width() > 0 ? in.x * units.x / part.Width() : in.x,
          part.Height() > 0 ? in.y * units.y / part.Height() : in.y};
}

}  // namespace drune::platform

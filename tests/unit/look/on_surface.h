// The look's drawing onto a plain surface, clipped to one rectangle: each
// call makes a painter over the surface for its length.
#pragma once

#include <string_view>

#include "gfx/painter.h"
#include "gfx/region.h"
#include "look/controls.h"
#include "look/frame.h"

namespace drune::platform::look::testing {

// Lends a plain Surface to drawing code that expects a Painter. OnSurface cuts the clip to the
// surface, builds a painter over the surface's rows and runs the callback before it returns, so
// the wrappers' lambdas can capture their arguments by reference. The Draw functions below put the
// surface and clip in front of the look's own parameters and pass the rest on unchanged. No
// painter or clip is kept between calls, so drawings build up only in the surface's pixels.
template <typename F>
void OnSurface(Surface& s, const Rect& clip, F&& draw) {
  // The clip may reach past the surface: on one 900 wide, a clip from 890 to 950 leaves 890 to
  // 900.
  const Region region(clip.Intersect(s.Bounds()));
  // The region is declared before the painter, so it is destroyed after it.
  Painter p(s.Rows(), region);
  draw(p);
}

inline void DrawFrame(Surface& s, const Rect& clip, const Rect& window, DWORD style,
                      DWORD exStyle, std::string_view caption, bool active, bool sysMenu,
                      FontEngine& fonts) {
  OnSurface(s, clip, [&](Painter& p) {
    // Needs the look:: prefix, as the wrapper of the same name hides the look's function in here.
    look::DrawFrame(p, window, style, exStyle, caption, active, sysMenu, fonts);
  });
}
inline void DrawPushButton(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                           const Font& font, bool isDefault, bool focused, bool pressed,
                           bool enabled) {
  OnSurface(s, clip, [&](Painter& p) {
    look::DrawPushButton(p, r, text, font, isDefault, focused, pressed, enabled);
  });
}
inline void DrawCheckBox(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                         const Font& font, int check, bool focused, bool enabled) {
  OnSurface(s, clip, [&](Painter& p) {
    look::DrawCheckBox(p, r, text, font, check, focused, enabled);
  });
}
inline void DrawEdit(Surface& s, const Rect& clip, const Rect& r, std::string_view shown,
                     const Font& font, bool border, bool enabled, bool focused, bool caretOn,
                     int caretIndex) {
  OnSurface(s, clip, [&](Painter& p) {
    look::DrawEdit(p, r, shown, font, border, enabled, focused, caretOn, caretIndex);
  });
}
inline void DrawStatic(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                       const Font& font, DWORD style, bool enabled, Pixel background) {
  OnSurface(s, clip, [&](Painter& p) {
    look::DrawStatic(p, r, text, font, style, enabled, background);
  });
}
inline void DrawIcon(Surface& s, const Rect& clip, int x, int y, const IconImage& icon) {
  OnSurface(s, clip, [&](Painter& p) { p.Icon(x, y, icon); });
}

}  // namespace drune::platform::look::testing

#include "backends/sdl/monitors.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include <cstring>

namespace drune::platform {

namespace {

std::vector<Rect> XineramaHeads() {
  std::vector<Rect> heads;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return heads;
  int events = 0, errors = 0, count = 0;
  if (XineramaQueryExtension(display, &events, &errors) && XineramaIsActive(display)) {
    if (XineramaScreenInfo* info = XineramaQueryScreens(display, &count)) {
      for (int i = 0; i < count; ++i)
        heads.push_back({info[i].x_org, info[i].y_org, info[i].x_org + info[i].width,
                         info[i].y_org + info[i].height});
      XFree(info);
    }
  }
  XCloseDisplay(display);
  return heads;
}

}  // namespace

std::vector<Rect> DisplayMonitors() {
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
    std::vector<Rect> heads = XineramaHeads();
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
  for (const Rect& m : monitors) out.push_back(m.Offset(-desktop.left, -desktop.top));
  return out;
}

}  // namespace drune::platform

/*
 * Asks Xinerama for the origin and size of each head and turns them into edge rectangles, on the
 * caller's connection or on one opened and closed for the call.
 */
#include "backends/x11/x11_heads.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

namespace drune::platform {

std::vector<Rect> XineramaHeadsOn(Display* display) {
  std::vector<Rect> heads;
  int events = 0, errors = 0, count = 0;
  if (!XineramaQueryExtension(display, &events, &errors) || !XineramaIsActive(display)) return heads;
  if (XineramaScreenInfo* info = XineramaQueryScreens(display, &count)) {
    // Right and bottom lie one past the last pixel: a head 1920 wide at x 1920 gives left 1920,
    // right 3840.
    for (int i = 0; i < count; ++i)
      heads.push_back({info[i].x_org, info[i].y_org, info[i].x_org + info[i].width,
                       info[i].y_org + info[i].height});
    XFree(info);
  }
  return heads;
}

std::vector<Rect> XineramaHeads(const char* displayName) {
  Display* display = XOpenDisplay(displayName);
  if (display == nullptr) return {};
  std::vector<Rect> heads = XineramaHeadsOn(display);
  XCloseDisplay(display);
  return heads;
}

}  // namespace drune::platform

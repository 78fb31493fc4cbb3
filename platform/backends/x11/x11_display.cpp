/*
 * Small Xlib calls for connections others own; the opening test closes its own at once, and the
 * round trip's False keeps queued events.
 */
#include "backends/x11/x11_display.h"

#include <X11/Xlib.h>

namespace drune::platform {

bool X11DisplayOpens(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

int X11Fd(Display* display) { return ConnectionNumber(display); }

std::string X11DisplayName(Display* display) { return DisplayString(display); }

void X11RoundTrip(Display* display) { XSync(display, False); }

}  // namespace drune::platform

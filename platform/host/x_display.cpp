/*
 * Tries to connect to the named X server and closes a successful connection at once.
 */
#include "host/x_display.h"

#include <X11/Xlib.h>

namespace drune::host {

bool XDisplayOpens(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace drune::host

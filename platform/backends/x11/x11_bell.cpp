/*
 * XBell's 0 asks for the base volume, and the flush sends it now.
 */
#include "backends/x11/x11_bell.h"

#include <X11/Xlib.h>

namespace drune::platform {

void RingX11Bell(Display* display) {
  XBell(display, 0);
  XFlush(display);
}

}  // namespace drune::platform

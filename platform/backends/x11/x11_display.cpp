#include "backends/x11/x11_display.h"

#include <X11/Xlib.h>

namespace drune::platform {

int X11Fd(Display* display) { return ConnectionNumber(display); }

std::string X11DisplayName(Display* display) { return DisplayString(display); }

void X11RoundTrip(Display* display) { XSync(display, False); }

}  // namespace drune::platform

#include "backends/x11/x11_loss.h"

#include <X11/Xlibint.h>
#include <signal.h>

#include <cstdio>

namespace drune::platform {

namespace {

// Xlib's handlers: the one for the process prints, the one for the
// connection exits. Both only return here; the broken connection is marked
// by Xlib itself, so nothing needs recording.
int Quiet(Display*) { return 0; }
void Stay(Display*, void*) {}

}  // namespace

void TakeLoss(Display* display) {
  // A write to a server that has just gone raises SIGPIPE, which would end
  // the process before Xlib sees the error; ignored, the write fails instead.
  struct sigaction pipe {};
  if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL)
    signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(Quiet);
  XSetIOErrorExitHandler(display, Stay, nullptr);
}

bool Lost(Display* display) {
  return (reinterpret_cast<_XDisplay*>(display)->flags & XlibDisplayIOError) != 0;
}

void SayLost(const std::string& name) {
  std::fprintf(stderr, "drune: lost the connection to the X display '%s'\n", name.c_str());
}

}  // namespace drune::platform

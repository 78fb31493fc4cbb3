// Whether an X display opens, asked of Xlib itself: the host's own word on a
// display another library (SDL) could not use. And the plain facts of an X
// connection another library opened (SDL's): its descriptor, for a poll
// beside others; its display's name, for connections of our own to the same
// display and for messages; and a round trip.
#pragma once

#include <string>

struct _XDisplay;

namespace drune::platform {

bool X11DisplayOpens(const std::string& name);

int X11Fd(_XDisplay* display);
std::string X11DisplayName(_XDisplay* display);
// Waits until the server has handled everything sent so far; returns at once
// on a connection whose loss is ours (x11_loss.h) once it is lost.
void X11RoundTrip(_XDisplay* display);

}  // namespace drune::platform

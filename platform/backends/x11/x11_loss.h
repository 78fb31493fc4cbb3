// Xlib ends the process when a connection to the X server breaks (the server
// went away or was killed), after a message of its own. TakeLoss() makes the
// loss the caller's instead: Xlib marks the connection broken, every later
// call on it returns at once, and the caller ends the run once Lost() says so.
#pragma once

#include <string>

struct _XDisplay;

namespace drune::platform {

// Takes the loss of `display` over from Xlib: Xlib neither prints nor exits.
// SIGPIPE, unless the process set its own disposition, is ignored from now on.
void TakeLoss(_XDisplay* display);

// True once Xlib has found the connection broken.
bool Lost(_XDisplay* display);

// Says on standard error that the connection to the display `name` is gone.
void SayLost(const std::string& name);

}  // namespace drune::platform

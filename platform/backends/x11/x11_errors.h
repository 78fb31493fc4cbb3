// Xlib reports a refused request to one handler for the whole process, and
// its default handler ends the process. While an ErrorTrap lives, refusals
// are counted instead: a window that another client destroyed, a segment a
// server on another machine cannot attach.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace drune::platform {

// A grab's refusal by the server (XGrabKeyboard's or XGrabPointer's answer
// other than GrabSuccess), by its name and what it means:
// "AlreadyGrabbed: another client holds it".
std::string GrabRefusal(int answer);

class ErrorTrap {
 public:
  ErrorTrap();
  ~ErrorTrap();  // puts the handler before it back
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has answered everything sent on `display`; true
  // when it refused something since the trap was set or last asked.
  bool Caught(Display* display);
  // The same without waiting: what has come in so far.
  bool CaughtSoFar();

 private:
  XErrorHandler previous_;
  unsigned long seen_;
};

}  // namespace drune::platform

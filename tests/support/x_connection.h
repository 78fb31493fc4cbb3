// A test's own connection to a private X server, for making windows and
// doing to them what another client would; and a wait for what the server
// made of it.
#pragma once

#include <functional>
#include <string>

#include "support/process.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace drune::testing {

// Whether `done` comes true within `timeout`, asked every 20 ms.
inline bool Within(Millis timeout, const std::function<bool()>& done) {
  return WaitUntil(done, timeout, Millis(20));
}

struct XConnection {
  explicit XConnection(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
  ~XConnection() {
    if (display != nullptr) XCloseDisplay(display);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // A mapped override-redirect child of the root at `x`, `y` of the given
  // size, in the default visual, once the server has made it.
  ::Window MapWindow(int x, int y, int width, int height) const {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    const ::Window w = XCreateWindow(display, DefaultRootWindow(display), x, y,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                     CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect, &a);
    XMapWindow(display, w);
    XSync(display, False);
    return w;
  }

  ::Display* display;
};

}  // namespace drune::testing

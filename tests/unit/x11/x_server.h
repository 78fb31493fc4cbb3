// A private Xvfb for the X helpers' tests, and a connection of the test's own
// to it, for making windows and watching what the helpers did.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "gfx/geometry.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace drune::platform {

// The displays this program's servers start on, apart from other test programs'.
inline constexpr int kX11FirstDisplay = 231;
inline constexpr int kX11LastDisplay = 250;

inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

// Whether `done` comes true within `timeout`, asked every 20 ms.
inline bool Within(testing::Millis timeout, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(testing::Millis(20));
  }
  return true;
}

struct XConnection {
  explicit XConnection(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
  ~XConnection() {
    if (display != nullptr) XCloseDisplay(display);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // A mapped top-level window at `x`, `y` of the given size, in the default visual.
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

}  // namespace drune::platform

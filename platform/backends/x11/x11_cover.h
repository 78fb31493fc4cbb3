// What can leave a window that covers an X screen short of covering it, heard
// on a connection of its own: the screen taking another size or other monitors
// (RandR's changes, and the root window's own geometry), and another window
// put above it (the window's VisibilityNotify, and a child of the root mapped
// or restacked over it, which still tells where a compositing manager makes
// visibility meaningless). The window's background is made black, so that a
// part of it not drawn yet (it has just grown, or been uncovered) shows
// nothing of what it covers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gfx/geometry.h"

namespace drune::platform {

class X11CoverWatch {
 public:
  // Over `window`, a child of the root, on the display named `displayName`;
  // null when the display cannot be opened.
  static std::unique_ptr<X11CoverWatch> Watch(const std::string& displayName, unsigned long window);
  ~X11CoverWatch();
  X11CoverWatch(const X11CoverWatch&) = delete;
  X11CoverWatch& operator=(const X11CoverWatch&) = delete;

  // The connection's descriptor: readable when news came; -1 once lost.
  int Fd() const;

  struct News {
    bool screen = false;   // the screen or its monitors may have changed
    bool covered = false;  // another window may stand above the watched one
  };
  // What came since the last call, read without waiting.
  News Read();

  // The screen's monitors now, in its pixels, the primary first: Xinerama's
  // heads, else the whole root window; none once the connection is lost.
  std::vector<Rect> Monitors();

 private:
  struct X;
  explicit X11CoverWatch(std::unique_ptr<X> x);
  std::unique_ptr<X> x_;
};

}  // namespace drune::platform

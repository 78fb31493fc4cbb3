/*
 * Hears on its own connection what may uncover a window that covers the screen. Watch() opens the
 * connection and selects events on the root and the window; Read() later drains them through
 * Hear(), which folds any number of events into the two flags of News. The flags are hints: a
 * mapped window counts wherever it stands, so the caller must look for itself. Monitors() asks the
 * server afresh and depends on no event.
 */
#include "backends/x11/x11_cover.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "backends/x11/x11_errors.h"
#include "backends/x11/x11_heads.h"
#include "backends/x11/x11_loss.h"

namespace drune::platform {

struct X11CoverWatch::X {
  Display* display = nullptr;
  ::Window root = 0;
  ::Window window = 0;
  int randrEvents = -1;  // RandR's first event; -1: no RandR

  ~X() {
    if (display != nullptr) XCloseDisplay(display);
  }
  // The flags are only ever set here, so a later harmless event in the same batch cannot clear an
  // earlier one.
  void Hear(XEvent& ev, News& news) const {
    if (randrEvents >= 0 &&
        (ev.type == randrEvents + RRScreenChangeNotify || ev.type == randrEvents + RRNotify)) {
      // Xlib caches the screen's size; without this call the connection would go on giving the old
      // one.
      XRRUpdateConfiguration(&ev);
      news.screen = true;
      return;
    }
    switch (ev.type) {
      case VisibilityNotify:
        news.covered |= ev.xvisibility.window == window && ev.xvisibility.state != VisibilityUnobscured;
        break;
      case MapNotify:  // a window mapped may stand anywhere, the top included
        news.covered |= ev.xmap.event == root && ev.xmap.window != window;
        break;
      case ConfigureNotify:
        if (ev.xconfigure.window == root) {
          news.screen = true;  // the screen's size (and RandR's monitors set by hand)
        } else {
          // `above` names the sibling directly beneath the configured window, so a match means
          // that window now stands right on top of ours.
          news.covered |= ev.xconfigure.event == root && ev.xconfigure.above == window;
        }
        break;
      case CirculateNotify:
        news.covered |= ev.xcirculate.event == root && ev.xcirculate.window != window &&
                        ev.xcirculate.place == PlaceOnTop;
        break;
      default:
        break;
    }
  }
};

X11CoverWatch::X11CoverWatch(std::unique_ptr<X> x) : x_(std::move(x)) {}
X11CoverWatch::~X11CoverWatch() = default;

std::unique_ptr<X11CoverWatch> X11CoverWatch::Watch(const std::string& displayName,
                                                    unsigned long window) {
  auto x = std::make_unique<X>();
  x->display = XOpenDisplay(displayName.c_str());
  if (x->display == nullptr) return nullptr;
  // Its loss is the owner's to report, with the owner's own connection.
  TakeLoss(x->display);
  Display* d = x->display;
  x->root = DefaultRootWindow(d);
  x->window = window;
  // The window may be gone already, and an old RandR refuses the newer masks.
  ErrorTrap trap;
  int events = 0, errors = 0, major = 0, minor = 0;
  if (XRRQueryExtension(d, &events, &errors) && XRRQueryVersion(d, &major, &minor)) {
    x->randrEvents = events;
    int mask = RRScreenChangeNotifyMask;
    // Crtc and output changes came with RandR 1.2: 1.1 gets the screen mask alone, 1.2 and 2.0 all
    // three.
    if (major > 1 || minor >= 2) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
    XRRSelectInput(d, x->root, mask);
  }
  XSelectInput(d, x->root, StructureNotifyMask | SubstructureNotifyMask);
  XSelectInput(d, x->window, VisibilityChangeMask);
  // This repaints nothing by itself; the server fills with it when a part is next exposed.
  XSetWindowBackground(d, x->window, 0);  // black in the 24-bit visuals the saver draws in
  // The round trip brings in any refusal while the trap still stands; the answer is dropped, as
  // the watch goes on with whatever was granted.
  trap.Caught(d);
  return std::unique_ptr<X11CoverWatch>(new X11CoverWatch(std::move(x)));
}

int X11CoverWatch::Fd() const { return Lost(x_->display) ? -1 : ConnectionNumber(x_->display); }

X11CoverWatch::News X11CoverWatch::Read() {
  News news;
  Display* d = x_->display;
  // XPending is asked before each XNextEvent, which would block on an empty queue.
  while (!Lost(d) && XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    x_->Hear(ev, news);
  }
  return news;
}

std::vector<Rect> X11CoverWatch::Monitors() {
  Display* d = x_->display;
  if (Lost(d)) return {};
  std::vector<Rect> heads = XineramaHeadsOn(d);
  if (!heads.empty()) return heads;
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(d, x_->root, &root, &x, &y, &width, &height, &border, &depth) != 0 && width > 0 &&
      height > 0)
    heads.push_back({0, 0, static_cast<int>(width), static_cast<int>(height)});
  return heads;
}

}  // namespace drune::platform

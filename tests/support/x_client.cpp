// A small X client for the real-display tests, doing what another program on
// the same display could do to the saver:
//
//   x_client close ID        asks window ID to close (WM_DELETE_WINDOW, as a
//                            window manager's close button does)
//   x_client unmap ID        unmaps window ID
//   x_client grab            tries to grab the keyboard: prints "held" when
//                            another client holds it, "free" when it could
//   x_client hold MS [WHAT]  holds a grab for MS milliseconds (trying for up to
//                            a second to take it), writing "held" once it
//                            does: WHAT is keyboard (the default), pointer,
//                            or frozen (the pointer's, freezing the keyboard)
//   x_client keylog FILE     maps a window, takes the keyboard focus to it
//                            again and again, and writes "ready", then
//                            "key NAME" for each key it receives and "bell"
//                            for each ring of the display's bell, to FILE
//   x_client bells FILE      the same without taking the focus
//   x_client host FILE WxH[+X+Y] [RRGGBB]
//                            maps a plain window of that size at 0,0 (or
//                            X,Y; black, or that colour), as a saver daemon
//                            does for its savers, writes "ready ID" to FILE
//                            and stays until killed
//   x_client raise N WxH+X+Y maps a window there over everything (override-
//                            redirect) and N times waits until another has
//                            covered it whole, then raises it again; writes
//                            "covered N in MS ms", or "uncovered after K"
//                            (exit 1) when one round is not covered in 5 s
//   x_client destroy ID      destroys window ID (its owner's or not)
//
// Exit status: 0 when done, 1 when the display or the window cannot be had,
// 2 for a usage error.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

Window ParseId(const char* text) { return static_cast<Window>(std::strtoul(text, nullptr, 0)); }

int Close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  if (XSendEvent(d, w, False, NoEventMask, &e) == 0) return 1;
  XSync(d, False);
  return 0;
}

int Grab(Display* d) {
  const int r = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync,
                              CurrentTime);
  std::printf("%s\n", r == GrabSuccess ? "free" : "held");
  if (r == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
  XSync(d, False);
  return 0;
}

int Hold(Display* d, int ms, const std::string& what) {
  const Window root = DefaultRootWindow(d);
  const bool keyboard = what == "keyboard";
  // The pointer's grab in synchronous keyboard mode freezes the keyboard.
  const int keyboardMode = what == "frozen" ? GrabModeSync : GrabModeAsync;
  // Tried for a second: another client's probe ("grab") may hold it for a moment.
  int r = GrabNotViewable;
  for (int i = 0; i < 100; ++i) {
    r = keyboard ? XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime)
                 : XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, keyboardMode, None,
                                None, CurrentTime);
    if (r == GrabSuccess) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (r != GrabSuccess) return 1;
  XSync(d, False);
  std::printf("held\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (keyboard) {
    XUngrabKeyboard(d, CurrentTime);
  } else {
    XUngrabPointer(d, CurrentTime);
  }
  XSync(d, False);
  return 0;
}

int KeyLog(Display* d, const char* path, bool takeFocus) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return 1;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
  XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
  int xkbEvent = 0, xkbError = 0, major = XkbMajorVersion, minor = XkbMinorVersion, op = 0;
  const bool xkb = XkbQueryExtension(d, &op, &xkbEvent, &xkbError, &major, &minor) != 0;
  if (xkb) XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XMapWindow(d, w);
  bool mapped = false;
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    // The focus, taken again and again: whoever holds the keyboard must keep it.
    if (mapped && takeFocus) {
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
      XFlush(d);
    }
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && !mapped) {
        mapped = true;
        if (takeFocus) XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
        std::fprintf(out, "ready %lu\n", static_cast<unsigned long>(w));
      } else if (e.type == KeyPress) {
        char text[16] = {};
        KeySym sym = NoSymbol;
        XLookupString(&e.xkey, text, sizeof text - 1, &sym, nullptr);
        const char* name = XKeysymToString(sym);
        std::fprintf(out, "key %s\n", name != nullptr ? name : "?");
      } else if (xkb && e.type == xkbEvent &&
                 reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type == XkbBellNotify) {
        std::fprintf(out, "bell\n");
      }
      std::fflush(out);
    }
    poll(&p, 1, 20);
  }
}

// An override-redirect window (placed exactly where asked, window manager
// or not) of a geometry WxH[+X+Y], not yet mapped; 0 for a bad geometry.
Window Placed(Display* d, const char* geometry, unsigned long colour) {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  const int given = XParseGeometry(geometry, &x, &y, &width, &height);
  if ((given & WidthValue) == 0 || (given & HeightValue) == 0 || width == 0 || height == 0) return 0;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0, colour);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
  return w;
}

int Host(Display* d, const char* path, const char* geometry, unsigned long colour) {
  const Window w = Placed(d, geometry, colour);
  if (w == 0) return 2;
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return 1;
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify) {
      std::fprintf(out, "ready %lu\n", static_cast<unsigned long>(w));
      std::fflush(out);
    }
    if (e.type == DestroyNotify) return 0;
  }
}

// Waits for the window's visibility to become `state`; false after `ms`.
bool AwaitVisibility(Display* d, Window w, int state, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == VisibilityNotify && e.xvisibility.window == w && e.xvisibility.state == state)
        return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

int RaiseAgain(Display* d, int rounds, const char* geometry) {
  const Window w = Placed(d, geometry, 0);
  if (w == 0 || rounds <= 0) return 2;
  XSelectInput(d, w, VisibilityChangeMask);
  const auto start = std::chrono::steady_clock::now();
  XMapRaised(d, w);
  XSync(d, False);
  // Each round: on top and seen (the map or the raise), then covered whole.
  for (int i = 0; i < rounds; ++i) {
    if (i > 0) {
      XRaiseWindow(d, w);
      XSync(d, False);
    }
    if (!AwaitVisibility(d, w, VisibilityUnobscured, 5000) ||
        !AwaitVisibility(d, w, VisibilityFullyObscured, 5000)) {
      std::printf("uncovered after %d\n", i);
      return 1;
    }
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::printf("covered %d in %lld ms\n", rounds, static_cast<long long>(ms.count()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: x_client close ID | unmap ID | grab | hold MS [WHAT] | keylog FILE | "
                 "bells FILE | host FILE WxH[+X+Y] [RRGGBB] | raise N WxH+X+Y | destroy ID\n");
    return 2;
  }
  const std::string command = argv[1];
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x_client: cannot open the display\n");
    return 1;
  }
  int status = 2;
  if (command == "close" && argc == 3) {
    status = Close(d, ParseId(argv[2]));
  } else if (command == "unmap" && argc == 3) {
    XUnmapWindow(d, ParseId(argv[2]));
    XSync(d, False);
    status = 0;
  } else if (command == "destroy" && argc == 3) {
    XDestroyWindow(d, ParseId(argv[2]));
    XSync(d, False);
    status = 0;
  } else if (command == "host" && (argc == 4 || argc == 5)) {
    status = Host(d, argv[2], argv[3], argc == 5 ? std::strtoul(argv[4], nullptr, 16) : 0);
  } else if (command == "raise" && argc == 4) {
    status = RaiseAgain(d, std::atoi(argv[2]), argv[3]);
  } else if (command == "grab" && argc == 2) {
    status = Grab(d);
  } else if (command == "hold" && (argc == 3 || argc == 4) &&
             (argc == 3 || std::strcmp(argv[3], "keyboard") == 0 ||
              std::strcmp(argv[3], "pointer") == 0 || std::strcmp(argv[3], "frozen") == 0)) {
    status = Hold(d, std::atoi(argv[2]), argc == 4 ? argv[3] : "keyboard");
  } else if ((command == "keylog" || command == "bells") && argc == 3) {
    status = KeyLog(d, argv[2], command == "keylog");
  } else {
    std::fprintf(stderr, "x_client: bad command\n");
  }
  XCloseDisplay(d);
  return status;
}

/*
 * Writes a window's title into four properties, the two _NET ones from the UTF-8 text and the two
 * older ones from the Latin-1 text, then flushes.
 */
#include "backends/x11/x11_window_names.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace drune::platform {

namespace {

void SetName(Display* display, ::Window window, Atom name, Atom type, std::string_view text) {
  // Format 8 makes the items single bytes, so the count is the text's size and no terminating null
  // is needed.
  XChangeProperty(display, window, name, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

void SetX11WindowNames(Display* display, unsigned long window, std::string_view utf8,
                       std::string_view latin1) {
  const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
  for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
    SetName(display, window, XInternAtom(display, name, False), utf8String, utf8);
  for (const Atom name : {XA_WM_NAME, XA_WM_ICON_NAME}) SetName(display, window, name, XA_STRING, latin1);
  XFlush(display);
}

}  // namespace drune::platform

/*
 * Finds the X11 display and window behind an SDL window, loads two Xlib functions at run time and
 * later calls them through stored pointers. The display stays SDL's, so the raiser must go before
 * SDL closes it.
 */
#include "backends/sdl/x11_raise.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace drune::platform {

struct X11Raiser::Xlib {
  void* library = nullptr;
  Display* display = nullptr;
  Window window = 0;
  int (*raise)(Display*, Window) = nullptr;
  int (*flush)(Display*) = nullptr;
};

X11Raiser::X11Raiser(std::unique_ptr<Xlib> xlib) : xlib_(std::move(xlib)) {}

X11Raiser::~X11Raiser() { SDL_UnloadObject(xlib_->library); }

std::unique_ptr<X11Raiser> X11Raiser::For(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before filling the struct, so it must be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  void* lib = SDL_LoadObject("libX11.so.6");
  if (lib == nullptr) return nullptr;
  auto x = std::make_unique<Xlib>();
  x->library = lib;
  x->display = info.info.x11.display;
  x->window = info.info.x11.window;
  x->raise = reinterpret_cast<int (*)(Display*, Window)>(SDL_LoadFunction(lib, "XRaiseWindow"));
  x->flush = reinterpret_cast<int (*)(Display*)>(SDL_LoadFunction(lib, "XFlush"));
  if (x->raise == nullptr || x->flush == nullptr) {
    SDL_UnloadObject(lib);
    return nullptr;
  }
  return std::unique_ptr<X11Raiser>(new X11Raiser(std::move(x)));
}

void X11Raiser::Raise() const {
  xlib_->raise(xlib_->display, xlib_->window);
  // Xlib buffers requests, so without the flush the raise could wait unsent.
  xlib_->flush(xlib_->display);
}

}  // namespace drune::platform

/*
 * Asks SDL for the native X11 display and window, which remain SDL's.
 */
#include "backends/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace drune::platform {

std::optional<X11Window> X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills in the rest.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

}  // namespace drune::platform

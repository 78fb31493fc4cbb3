/*
 * Fetches a window's native handles from SDL and hands them on only for X11.
 */
#include "backends/sdl/native_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace drune::platform {

namespace {

std::optional<SDL_SysWMinfo> Native(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version to know the struct's layout, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return std::nullopt;
  return info;
}

}  // namespace

std::optional<X11Window> X11WindowOf(SDL_Window* window) {
  const std::optional<SDL_SysWMinfo> info = Native(window);
  if (!info || info->subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info->info.x11.display, info->info.x11.window};
}

}  // namespace drune::platform

/*
 * Asks the X server's text setting first and SDL's monitor density second, with no result when
 * neither answers.
 */
#include "backends/sdl/dpi.h"

#include <SDL.h>

#include <algorithm>

#include "backends/sdl/native_window.h"
#include "backends/x11/x11_dpi.h"
#include "core/display_dpi.h"

namespace drune::platform {

std::optional<int> DisplayDpi(SDL_Window* window) {
  if (const std::optional<X11Window> x11 = X11WindowOf(window))
    if (std::optional<int> dpi = XftDpi(x11->display)) return dpi;
  float ddpi = 0;
  // A failed index lookup is negative and falls back to display 0.
  if (SDL_GetDisplayDPI(std::max(0, SDL_GetWindowDisplayIndex(window)), &ddpi, nullptr, nullptr) == 0)
    return SnapDpi(ddpi);
  return std::nullopt;
}

}  // namespace drune::platform

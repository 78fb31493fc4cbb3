#include "backends/sdl/dpi.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "backends/sdl/native_window.h"

namespace drune::platform {

std::optional<int> XftDpi(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  std::size_t at = 0;
  while ((at = resources.find(kKey, at)) != std::string_view::npos) {
    if (at == 0 || resources[at - 1] == '\n') {
      std::size_t i = at + kKey.size();
      while (i < resources.size() && (resources[i] == ' ' || resources[i] == '\t')) ++i;
      const std::size_t end = resources.find('\n', i);
      const std::string value(resources.substr(i, end == std::string_view::npos ? end : end - i));
      char* stop = nullptr;
      const double dpi = std::strtod(value.c_str(), &stop);
      if (stop != value.c_str() && dpi >= 24 && dpi <= 960) return static_cast<int>(std::lround(dpi));
      return std::nullopt;
    }
    at += kKey.size();
  }
  return std::nullopt;
}

int SnapDpi(float estimate) {
  if (!(estimate >= 132.0f)) return 96;
  return static_cast<int>(std::lround(estimate / 48.0f)) * 48;
}

std::optional<int> DisplayDpi(SDL_Window* window) {
  if (const std::optional<X11Window> x11 = X11WindowOf(window)) {
    if (const char* resources = XResourceManagerString(x11->display))
      if (std::optional<int> dpi = XftDpi(resources)) return dpi;
  }
  float ddpi = 0;
  if (SDL_GetDisplayDPI(std::max(0, SDL_GetWindowDisplayIndex(window)), &ddpi, nullptr, nullptr) == 0)
    return SnapDpi(ddpi);
  return std::nullopt;
}

}  // namespace drune::platform

/*
 * Finds the text density in the server's resource string. XftDpi() fetches the string and
 * XftDpiIn() parses it, needing no display.
 */
#include "backends/x11/x11_dpi.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace drune::platform {

std::optional<int> XftDpiIn(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  std::size_t at = 0;
  while ((at = resources.find(kKey, at)) != std::string_view::npos) {
    // The key counts only at a line's start, so "foo.Xft.dpi:" is passed over.
    if (at == 0 || resources[at - 1] == '\n') {
      std::size_t i = at + kKey.size();
      while (i < resources.size() && (resources[i] == ' ' || resources[i] == '\t')) ++i;
      const std::size_t end = resources.find('\n', i);
      const std::string value(resources.substr(i, end == std::string_view::npos ? end : end - i));
      char* stop = nullptr;
      const double dpi = std::strtod(value.c_str(), &stop);
      // The first such line decides: 96.5 gives 97, while "abc", 23 or 961 gives nothing, with no
      // further search.
      if (stop != value.c_str() && dpi >= 24 && dpi <= 960) return static_cast<int>(std::lround(dpi));
      return std::nullopt;
    }
    at += kKey.size();
  }
  return std::nullopt;
}

std::optional<int> XftDpi(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return std::nullopt;
  return XftDpiIn(resources);
}

}  // namespace drune::platform

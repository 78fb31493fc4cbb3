// The X11 connection and window under an SDL window, where SDL drives X11.
#pragma once

#include <X11/Xlib.h>

#include <optional>

struct SDL_Window;

namespace drune::platform {

struct X11Window {
  ::Display* display = nullptr;
  ::Window window = 0;
};

// None when the window is not on X11.
std::optional<X11Window> X11WindowOf(SDL_Window* window);

}  // namespace drune::platform

// What an SDL window is on its display's own terms, for the code that speaks
// to the display beside SDL: on X11 its connection and window. The one place
// that asks SDL for them.
#pragma once

#include <optional>

struct SDL_Window;
struct _XDisplay;

namespace drune::platform {

struct X11Window {
  _XDisplay* display = nullptr;
  unsigned long window = 0;
};

// None when the window is not on X11.
std::optional<X11Window> X11WindowOf(SDL_Window* window);

}  // namespace drune::platform

// SDL's last error as the backend's one-line message.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace drune::platform {

inline std::string SdlError(const char* what) {
  std::string text = std::string("sdl: ") + what + ": " + SDL_GetError();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Why SDL could not open a window.
inline std::string WindowError() { return SdlError("cannot open a window"); }

}  // namespace drune::platform

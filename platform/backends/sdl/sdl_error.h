// SDL's last error as the backend's one-line message.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <string>

namespace drune::platform {

inline std::string SdlError(const char* what) {
  std::string text = std::string("sdl: ") + what + ": " + SDL_GetError();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace drune::platform

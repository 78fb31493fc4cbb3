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

// Why SDL could not open a window. SDL's Wayland driver makes every window
// one that EGL draws into, whatever draws it in the end.
inline std::string WindowError() {
  std::string text = SdlError("cannot open a window");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "wayland") == 0 && text.find("EGL") != std::string::npos)
    text += " (SDL's Wayland windows need EGL)";
  return text;
}

}  // namespace drune::platform

// SDL's video, open for as long as a backend lives, and the windows it owns.
#pragma once

#include <memory>

struct SDL_Window;

namespace drune::platform {

// Closes SDL once open; declared before everything SDL made, so it goes last.
struct SdlSession {
  bool open = false;
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession();
};

struct SdlWindowDeleter {
  void operator()(SDL_Window* w) const;
};
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

// The hints both SDL backends want, at default priority (the user's
// environment can still override them).
void SetSdlHints(bool fullScreen);

}  // namespace drune::platform

// SDL's video, open for as long as a backend lives, and the windows it owns.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace drune::platform {

// Closes SDL once open; declared before everything SDL made, so it goes last.
struct SdlSession {
  // SDL's video with the hints both SDL backends want (at default priority,
  // so the user's environment can still override them), on `driver` or the
  // first real display; false with a one-line message. One session a process.
  bool Open(const std::optional<std::string>& driver, bool fullScreen, std::string& error);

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

}  // namespace drune::platform

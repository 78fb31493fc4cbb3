#include "backends/sdl/sdl_session.h"

#include <SDL.h>

#include "backends/sdl/video_driver.h"

namespace drune::platform {

namespace {

void SetSdlHints(bool fullScreen) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
  SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, fullScreen ? "1" : "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

}  // namespace

bool SdlSession::Open(const std::optional<std::string>& driver, bool fullScreen,
                      std::string& error) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    error = "sdl: the display is already open in this process";
    return false;
  }
  SetSdlHints(fullScreen);
  open = OpenVideo(driver, error);
  return open;
}

SdlSession::~SdlSession() {
  if (open) SDL_Quit();
}

void SdlWindowDeleter::operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }

}  // namespace drune::platform

#include "backends/sdl/sdl_session.h"

#include <SDL.h>

namespace drune::platform {

SdlSession::~SdlSession() {
  if (open) SDL_Quit();
}

void SdlWindowDeleter::operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }

void SetSdlHints(bool fullScreen) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
  SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, fullScreen ? "1" : "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Window surfaces in plain memory (X11 shared memory), never a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace drune::platform

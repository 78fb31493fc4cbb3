/*
 * Opens SDL's video once per process and, on X11, turns a lost server connection into a Stop
 * event. Until TakeX11Loss has recorded a connection, Ended reports nothing, Confirmed passes
 * events through and WaitEvent relies on SDL's own wait. Afterwards all three work on that
 * connection, and teardown skips SDL once it is lost.
 */
#include "backends/sdl/sdl_session.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "backends/sdl/video_driver.h"
#include "backends/sdl/native_window.h"
#include "backends/x11/x11_display.h"
#include "backends/x11/x11_loss.h"
#include "core/exit_status.h"
#include "core/wait.h"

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

bool SdlSession::Open(const std::optional<std::string>& driver, const DisplayNames& displays,
                      bool fullScreen, std::string& error) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    error = "sdl: the display is already open in this process";
    return false;
  }
  // The hints go in before the video opens, because SDL reads some of them only while a driver
  // starts or a window is made.
  SetSdlHints(fullScreen);
  open = OpenVideo(driver, displays, error);
  return open;
}

void SdlSession::TakeX11Loss(SDL_Window* window) {
  if (x11_ != nullptr) return;
  if (const std::optional<X11Window> on = X11WindowOf(window)) {
    x11_ = on->display;
    TakeLoss(x11_);
  }
}

std::optional<InputEvent> SdlSession::Ended() {
  if (x11_ == nullptr || !drune::platform::Lost(x11_)) return std::nullopt;
  if (!said_) SayLost(X11DisplayName(x11_));
  said_ = true;
  InputEvent stop;
  stop.kind = InputEvent::Kind::Stop;
  stop.status = kExitNoDisplay;
  return stop;
}

InputEvent SdlSession::Confirmed(const InputEvent& e) {
  if (x11_ == nullptr || e.kind == InputEvent::Kind::MouseMove || e.kind == InputEvent::Kind::Stop)
    return e;
  // The reply has to come back over the connection, so a dead server is noticed here and Ended
  // sees the loss straight away.
  X11RoundTrip(x11_);
  return Ended().value_or(e);
}

int SdlSession::WaitEvent(SDL_Event& ev, int ms, std::initializer_list<int> alsoFds,
                          AlsoWatched* also) {
  if (x11_ == nullptr) {
    if (also != nullptr && !also->empty()) {
      // A wait of -1 or 250 becomes 100, while 30 stays 30. A return of 0 can therefore come
      // before the caller's own deadline, so callers loop.
      ms = ms < 0 ? kAlsoLookMs : std::min(ms, kAlsoLookMs);
      const int got = SDL_WaitEventTimeout(&ev, ms);
      WaitFor({}, 0, nullptr, also);
      return got;
    }
    return ms < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, ms);
  }
  // Events already read off the socket would not make its descriptor readable, so they are taken
  // before sleeping on it.
  if (SDL_PollEvent(&ev) != 0) return 1;  // also sends what SDL has queued for the server
  constexpr std::size_t kMost = 4;
  pollfd p[kMost] = {{X11Fd(x11_), POLLIN, 0}};
  std::size_t n = 1;
  for (int fd : alsoFds)
    if (fd >= 0 && n < kMost) p[n++] = {fd, POLLIN, 0};
  WaitFor({p, n}, ms, nullptr, also);
  return SDL_PollEvent(&ev);
}

SdlSession::~SdlSession() {
  // A failed Open leaves `open` false, so a session refused because SDL was already running does
  // not shut that one down.
  if (open && !(x11_ != nullptr && drune::platform::Lost(x11_))) SDL_Quit();
}

void SdlWindowDeleter::operator()(SDL_Window* w) const {
  const std::optional<X11Window> on = X11WindowOf(w);
  if (on && Lost(on->display)) return;
  SDL_DestroyWindow(w);
}

}  // namespace drune::platform

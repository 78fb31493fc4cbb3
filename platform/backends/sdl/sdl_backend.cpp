// The SDL2 display backend.
//
// Choices worth knowing:
// - Full screen is a borderless, topmost window over the first display: SDL's
//   desktop full screen, except on X11, where an override-redirect window of
//   the display's size stands in for it, so that with or without a window
//   manager it sits at the display's origin, covers it, has no decoration and
//   stays above everything. An override-redirect window is not kept on top by
//   anyone, so it raises itself every kRaiseIntervalMs.
// - Presenting is the presenter's (presenter.h); Wait() shows a held frame as
//   soon as its time comes, so none is dropped. On X11 the screen is drawn
//   straight into shared memory the server reads; DRUNE_PRESENT=gl picks
//   SDL's renderer instead.
// - The X server's own screen saver and DPMS keep working while the saver
//   runs: SDL is not let to hold them off, so the display still blanks and
//   powers down on its timeout.
// - SDL installs no signal handlers: Ctrl+C and SIGTERM keep their default
//   meaning and end the process at once, instead of becoming a Quit that a
//   password prompt could hold up. The display's own close request is a Quit.
// - A MouseMove is reported only when the position changes; WarpCursor records
//   its target as the known position, so the warp's own motion is swallowed.
// - GrabInput grabs keyboard and pointer, and keeps SDL from minimizing the
//   window on Alt+Tab while the keyboard is held. On X11 the hold is
//   x11_hold.h's (real X grabs kept against focus changes and unmaps); SDL's
//   own grabs serve elsewhere.
// - Characters come from SDL's text input (the active keyboard layout); see
//   events.h.
#include "backends/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backends/sdl/dpi.h"
#include "backends/sdl/events.h"
#include "backends/sdl/monitors.h"
#include "backends/sdl/outputs.h"
#include "backends/sdl/sdl_error.h"

namespace drune::platform {


SdlBackend::~SdlBackend() {
  if (window_) {
    SDL_SetWindowKeyboardGrab(window_.get(), SDL_FALSE);
    SDL_SetWindowMouseGrab(window_.get(), SDL_FALSE);
  }
}

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlOptions& options, std::string& error) {
  constexpr int kMaxSide = 16384;
  if (options.windowSize) {
    const auto [w, h] = *options.windowSize;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
      error = "sdl: bad window size " + std::to_string(w) + "x" + std::to_string(h);
      return nullptr;
    }
  }
  const bool fullScreen = !options.windowSize;
  std::optional<PresentPath> present = options.present;
  if (!present) {
    const char* named = std::getenv("DRUNE_PRESENT");
    present = ParsePresentPath(named);
    if (!present) {
      error = std::string("sdl: bad DRUNE_PRESENT '") + named + "': expected auto, shm or gl";
      return nullptr;
    }
  }

  std::unique_ptr<SdlBackend> b(new SdlBackend());
  if (!b->session_.Open(options.videoDriver, fullScreen, error)) return nullptr;

  SDL_Window* window = nullptr;
  if (fullScreen) {
    // On X11 an override-redirect window over every monitor: it is outside any
    // window manager's reach, so it simply takes the desktop's place; asking
    // for the full-screen state there would only wait for a manager that may
    // not exist, and cover one monitor. Elsewhere the first display, full screen.
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    std::vector<Rect> monitors = DisplayMonitors();
    if (!x11 && !monitors.empty()) monitors.resize(1);
    if (monitors.empty()) {
      error = SdlError("cannot read the display's size");
      return nullptr;
    }
    const Rect desktop = Desktop(monitors);
    b->monitors_ = OnDesktop(monitors, desktop);
    const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_ALLOW_HIGHDPI |
                         (x11 ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    window = SDL_CreateWindow("drune", desktop.left, desktop.top, desktop.Width(), desktop.Height(),
                              flags);
  } else {
    window = SDL_CreateWindow("drune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              options.windowSize->first, options.windowSize->second,
                              SDL_WINDOW_ALLOW_HIGHDPI);
  }
  if (window == nullptr) {
    error = SdlError("cannot open a window");
    return nullptr;
  }
  b->window_.reset(window);

  b->presenter_ = MakeSdlPresenter(window, *present, error);
  if (!b->presenter_) return nullptr;
  b->width_ = b->presenter_->Width();
  b->height_ = b->presenter_->Height();
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window, &windowWidth, &windowHeight);
  b->events_ = std::make_unique<SdlEvents>(Point{b->width_, b->height_},
                                           Point{windowWidth, windowHeight});

  // Characters come from text input, so from the active keyboard layout.
  SDL_StartTextInput();
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) b->hold_ = X11Hold::For(window);
  if (fullScreen) {
    b->raises_ = b->hold_ != nullptr;
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);  // an override-redirect window gets no focus otherwise
  }
  b->clock_.Restart();
  b->presenter_->Show(b->Now(), true);
  return b;
}

void SdlBackend::Present(const Surface& screen, std::span<const Rect> changed) {
  presenter_->Present(screen, changed, Now());
}

std::optional<InputEvent> SdlBackend::Translate(const SDL_Event& ev) {
  if (hold_) hold_->Notice(ev, Now());
  return events_->Translate(ev, *presenter_);
}

std::optional<InputEvent> SdlBackend::Wait(std::optional<std::uint32_t> deadline) {
  if (auto e = events_->Pending()) return e;
  SDL_Event ev;
  presenter_->Show(Now(), false);
  // Input already queued comes first, even past the deadline, so that busy
  // timers never starve it.
  while (SDL_PollEvent(&ev) != 0) {
    if (auto e = Translate(ev)) return e;
  }
  for (;;) {
    presenter_->Show(Now(), false);
    KeepOnTop();
    WakeUp wake(Now());
    if (deadline) {
      if (wake.Passed(*deadline)) return std::nullopt;
      wake.At(*deadline);
    }
    if (presenter_->Pending()) wake.At(presenter_->DueAt());
    if (raises_) wake.At(lastRaise_ + kRaiseIntervalMs);
    if (hold_ && hold_->Holding()) wake.At(hold_->DueAt());
    const int got = wake.Ms() < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, wake.Ms());
    if (got != 0) {
      if (auto e = Translate(ev)) return e;
    }
  }
}

void SdlBackend::KeepOnTop() {
  if (hold_) hold_->Keep(Now());
  if (!raises_) return;
  const std::uint32_t now = Now();
  if (now - lastRaise_ < kRaiseIntervalMs) return;
  hold_->Raise();
  lastRaise_ = now;
}

void SdlBackend::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlBackend::GrabInput(bool grab) {
  if (hold_) {
    hold_->Hold(grab, Now());
    return;
  }
  // SDL applies a grab only while the window has the input focus.
  if (grab) SDL_SetWindowInputFocus(window_.get());
  SDL_SetWindowKeyboardGrab(window_.get(), grab ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowMouseGrab(window_.get(), grab ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::Beep() {
  if (hold_) hold_->Bell();
}

void SdlBackend::WarpCursor(int x, int y) {
  const Point p{std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1)};
  const Point w = events_->ToWindow(p);
  SDL_WarpMouseInWindow(window_.get(), w.x, w.y);
  events_->PointerAt(p);
}

std::optional<Point> SdlBackend::PointerPosition() {
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(window_.get(), &wx, &wy);
  const Point p = events_->ToPixels(gx - wx, gy - wy);
  events_->PointerAt(p);  // so the first real motion from here is a change
  return p;
}

std::optional<int> SdlBackend::Dpi() { return DisplayDpi(window_.get()); }

// In window units, which are the display's pixels on X11 (the one driver that
// spans several monitors here).
std::vector<Rect> SdlBackend::Monitors() { return monitors_; }

}  // namespace drune::platform

// The SDL2 display backend.
//
// Choices worth knowing:
// - Full screen is a borderless, topmost window over the first display: SDL's
//   desktop full screen, except on X11, where an override-redirect window of
//   the display's size stands in for it, so that with or without a window
//   manager it sits at the display's origin, covers it, has no decoration and
//   stays above everything. An override-redirect window is not kept on top by
//   anyone, so it raises itself every kRaiseIntervalMs (Xlib's XRaiseWindow,
//   found at run time beside SDL's own X11 library).
// - Present uploads only the dirty rectangle into a streaming XRGB texture at
//   once, and shows the texture at most every kPresentIntervalMs; a frame held
//   back is shown by Wait() as soon as its time comes, never dropped.
// - SDL installs no signal handlers: Ctrl+C and SIGTERM keep their default
//   meaning and end the process at once, instead of becoming a Quit that a
//   password prompt could hold up. The display's own close request is a Quit.
// - A MouseMove is reported only when the position changes; WarpCursor records
//   its target as the known position, so the warp's own motion is swallowed.
// - GrabInput grabs keyboard and pointer, and keeps SDL from minimizing the
//   window on Alt+Tab while the keyboard is held.
#include "backends/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#include "backends/sdl/keys.h"

namespace drune::platform {

namespace {

std::string SdlError(const char* what) {
  std::string text = std::string("sdl: ") + what + ": " + SDL_GetError();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

// Raises an X11 window through Xlib, loaded at run time like SDL loads it.
struct SdlBackend::Restacker {
  void* library = nullptr;
  Display* display = nullptr;
  Window window = 0;
  int (*raise)(Display*, Window) = nullptr;
  int (*flush)(Display*) = nullptr;

  static Restacker* For(SDL_Window* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    void* lib = SDL_LoadObject("libX11.so.6");
    if (lib == nullptr) return nullptr;
    auto* r = new Restacker{lib, info.info.x11.display, info.info.x11.window,
                            reinterpret_cast<int (*)(Display*, Window)>(
                                SDL_LoadFunction(lib, "XRaiseWindow")),
                            reinterpret_cast<int (*)(Display*)>(SDL_LoadFunction(lib, "XFlush"))};
    if (r->raise == nullptr || r->flush == nullptr) {
      SDL_UnloadObject(lib);
      delete r;
      return nullptr;
    }
    return r;
  }
  void Raise() const {
    raise(display, window);
    flush(display);
  }
};

void SdlBackend::RestackerDeleter::operator()(Restacker* r) const {
  SDL_UnloadObject(r->library);
  delete r;
}

SdlBackend::SdlSession::~SdlSession() {
  if (open) SDL_Quit();
}
void SdlBackend::WindowDeleter::operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
void SdlBackend::RendererDeleter::operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
void SdlBackend::TextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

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
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    error = "sdl: the display is already open in this process";
    return nullptr;
  }
  const bool fullScreen = !options.windowSize;

  // Hints at default priority: the user's environment can still override them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
  SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, fullScreen ? "1" : "0");

  std::unique_ptr<SdlBackend> b(new SdlBackend());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SdlError("cannot open the display");
    return nullptr;
  }
  b->session_.open = true;

  SDL_Window* window = nullptr;
  if (fullScreen) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
      error = SdlError("cannot read the display's size");
      return nullptr;
    }
    // An override-redirect window is outside any window manager's reach, so
    // on X11 it simply takes the display's place; asking for the full-screen
    // state there would only wait for a manager that may not exist.
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_ALLOW_HIGHDPI |
                         (x11 ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    window = SDL_CreateWindow("drune", bounds.x, bounds.y, bounds.w, bounds.h, flags);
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

  // No vsync: a present must not hold up the 10 ms timers.
  b->renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  if (!b->renderer_) {
    error = SdlError("cannot draw into the window");
    return nullptr;
  }
  if (SDL_GetRendererOutputSize(b->renderer_.get(), &b->width_, &b->height_) != 0 ||
      b->width_ <= 0 || b->height_ <= 0) {
    error = SdlError("cannot read the window's size");
    return nullptr;
  }
  SDL_GetWindowSize(window, &b->windowWidth_, &b->windowHeight_);
  if (!b->MakeTexture(error)) return nullptr;

  // Characters come from the key table, not from text input (no IME).
  SDL_StopTextInput();
  if (fullScreen) {
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
      b->restacker_.reset(Restacker::For(window));
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);  // an override-redirect window gets no focus otherwise
  }
  b->start_ = std::chrono::steady_clock::now();
  b->Flush(true);
  return b;
}

bool SdlBackend::MakeTexture(std::string& error) {
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, width_, height_));
  if (!texture_) {
    error = SdlError("cannot make the screen texture");
    return false;
  }
  // Start black, so that a first partial Present shows nothing undefined.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
    std::memset(pixels, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height_));
    SDL_UnlockTexture(texture_.get());
  }
  framePending_ = true;
  return true;
}

std::uint32_t SdlBackend::Now() const {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void SdlBackend::Present(const Surface& screen, std::span<const Rect> changed) {
  const Rect all = screen.Bounds().Intersect({0, 0, width_, height_});
  auto upload = [&](const Rect& area) {
    const Rect r = area.Intersect(all);
    if (r.Empty()) return;
    const SDL_Rect rect{r.left, r.top, r.Width(), r.Height()};
    const int pitch = screen.Width() * static_cast<int>(sizeof(Pixel));
    SDL_UpdateTexture(texture_.get(), &rect, screen.Row(r.top) + r.left, pitch);
    framePending_ = true;
  };
  if (needFullUpload_) {
    upload(all);
    needFullUpload_ = false;
  } else {
    for (const Rect& r : changed) upload(r);
  }
  Flush(false);
}

void SdlBackend::Flush(bool force) {
  if (!framePending_) return;
  const std::uint32_t now = Now();
  if (!force && presented_ && now - lastPresent_ < kPresentIntervalMs) return;
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
  framePending_ = false;
  presented_ = true;
  lastPresent_ = now;
}

std::optional<InputEvent> SdlBackend::Wait(std::optional<std::uint32_t> deadline) {
  SDL_Event ev;
  Flush(false);
  // Input already queued comes first, even past the deadline, so that busy
  // timers never starve it.
  while (SDL_PollEvent(&ev) != 0) {
    if (auto e = Translate(ev)) return e;
  }
  for (;;) {
    Flush(false);
    KeepOnTop();
    const std::uint32_t now = Now();
    int timeout = -1;
    if (deadline) {
      const auto left = static_cast<std::int32_t>(*deadline - now);
      if (left <= 0) return std::nullopt;
      timeout = left;
    }
    if (framePending_) {
      const auto due = std::max<std::int32_t>(
          1, static_cast<std::int32_t>(lastPresent_ + kPresentIntervalMs - now));
      timeout = timeout < 0 ? due : std::min(timeout, due);
    }
    if (restacker_) {
      const auto due = std::max<std::int32_t>(
          1, static_cast<std::int32_t>(lastRaise_ + kRaiseIntervalMs - now));
      timeout = timeout < 0 ? due : std::min(timeout, due);
    }
    const int got = timeout < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, timeout);
    if (got != 0) {
      if (auto e = Translate(ev)) return e;
    }
  }
}

void SdlBackend::KeepOnTop() {
  if (!restacker_) return;
  const std::uint32_t now = Now();
  if (now - lastRaise_ < kRaiseIntervalMs) return;
  restacker_->Raise();
  lastRaise_ = now;
}

Point SdlBackend::ToPixels(int x, int y) const {
  if (windowWidth_ > 0 && windowWidth_ != width_) x = x * width_ / windowWidth_;
  if (windowHeight_ > 0 && windowHeight_ != height_) y = y * height_ / windowHeight_;
  return {std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1)};
}

std::optional<InputEvent> SdlBackend::Translate(const SDL_Event& ev) {
  InputEvent out;
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SdlKey key = MapSdlKey(ev.key.keysym.sym, ev.key.keysym.mod);
      out.kind = ev.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      out.vk = key.vk;
      out.ch = ev.type == SDL_KEYDOWN ? key.ch : 0;
      return out;
    }
    case SDL_MOUSEMOTION: {
      const Point p = ToPixels(ev.motion.x, ev.motion.y);
      if (lastMouse_ && *lastMouse_ == p) return std::nullopt;
      lastMouse_ = p;
      out.kind = InputEvent::Kind::MouseMove;
      out.x = p.x;
      out.y = p.y;
      return out;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      switch (ev.button.button) {
        case SDL_BUTTON_LEFT: out.button = 0; break;
        case SDL_BUTTON_RIGHT: out.button = 1; break;
        case SDL_BUTTON_MIDDLE: out.button = 2; break;
        default: return std::nullopt;
      }
      const Point p = ToPixels(ev.button.x, ev.button.y);
      lastMouse_ = p;
      out.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::ButtonDown
                                                : InputEvent::Kind::ButtonUp;
      out.x = p.x;
      out.y = p.y;
      return out;
    }
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (active_) return std::nullopt;
          active_ = true;
          out.kind = InputEvent::Kind::AppActivate;
          return out;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (!active_) return std::nullopt;
          active_ = false;
          out.kind = InputEvent::Kind::AppDeactivate;
          return out;
        case SDL_WINDOWEVENT_EXPOSED:
          framePending_ = true;
          return std::nullopt;
        case SDL_WINDOWEVENT_CLOSE:
          out.kind = InputEvent::Kind::Quit;
          return out;
        default:
          return std::nullopt;
      }
    case SDL_QUIT:
      out.kind = InputEvent::Kind::Quit;
      return out;
    case SDL_RENDER_DEVICE_RESET: {
      // Every texture is gone: make a new one and take all rows next time.
      std::string ignored;
      if (MakeTexture(ignored)) needFullUpload_ = true;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

void SdlBackend::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlBackend::GrabInput(bool grab) {
  // SDL applies a grab only while the window has the input focus.
  if (grab) SDL_SetWindowInputFocus(window_.get());
  SDL_SetWindowKeyboardGrab(window_.get(), grab ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowMouseGrab(window_.get(), grab ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::WarpCursor(int x, int y) {
  const Point p{std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1)};
  const int wx = width_ > 0 ? p.x * windowWidth_ / width_ : p.x;
  const int wy = height_ > 0 ? p.y * windowHeight_ / height_ : p.y;
  SDL_WarpMouseInWindow(window_.get(), wx, wy);
  lastMouse_ = p;
}

}  // namespace drune::platform

namespace drune::platform {

std::optional<Point> SdlBackend::PointerPosition() {
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(window_.get(), &wx, &wy);
  Point p = ToPixels(gx - wx, gy - wy);
  lastMouse_ = p;  // so the first real motion from here is a change
  return p;
}

}  // namespace drune::platform

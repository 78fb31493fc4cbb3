#include "backends/sdl/sdl_desktop.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "backends/sdl/dpi.h"
#include "backends/sdl/monitors.h"
#include "backends/sdl/sdl_error.h"
#include "backends/sdl/x11_window.h"

namespace drune::platform {

SdlDesktopBackend::~SdlDesktopBackend() {
  // Owned windows go before their owners.
  while (!shown_.empty()) shown_.erase(shown_.begin());
}

std::unique_ptr<SdlDesktopBackend> SdlDesktopBackend::Create(const SdlDesktopOptions& options,
                                                             std::string& error) {
  std::unique_ptr<SdlDesktopBackend> b(new SdlDesktopBackend());
  if (!b->session_.Open(options.videoDriver, false, error)) return nullptr;

  const std::vector<Rect> monitors = DisplayMonitors();
  if (monitors.empty()) {
    error = SdlError("cannot read the display's size");
    return nullptr;
  }
  b->desktop_ = Desktop(monitors);
  b->monitors_ = OnDesktop(monitors, b->desktop_);
  b->anchor_.reset(SDL_CreateWindow("drune", 0, 0, 1, 1, SDL_WINDOW_HIDDEN));
  if (!b->anchor_) {
    error = SdlError("cannot open a window");
    return nullptr;
  }
  b->events_ = std::make_unique<SdlEvents>(Point{1, 1}, Point{1, 1});
  // Characters come from text input, so from the active keyboard layout.
  SDL_StartTextInput();
  b->clock_.Restart();
  return b;
}

SdlDesktopBackend::Shown* SdlDesktopBackend::ByWindowId(std::uint32_t sdlId) {
  for (Shown& s : shown_)
    if (SDL_GetWindowID(s.window.get()) == sdlId) return &s;
  return nullptr;
}

SdlDesktopBackend::Shown* SdlDesktopBackend::ById(std::uint16_t id) {
  for (Shown& s : shown_)
    if (s.id == id) return &s;
  return nullptr;
}

void SdlDesktopBackend::TopLevels(std::span<const TopLevelWindow> windows) {
  // Windows no longer shown go first, owned ones before their owners.
  SDL_Window* const focus = SDL_GetKeyboardFocus();
  bool focusGone = false;  // the focus was on a window that goes, or nowhere
  for (std::size_t i = 0; i < shown_.size();) {
    const bool kept = std::any_of(windows.begin(), windows.end(),
                                  [&](const TopLevelWindow& w) { return w.id == shown_[i].id; });
    if (kept) {
      ++i;
    } else {
      focusGone = focusGone || focus == nullptr || shown_[i].window.get() == focus;
      shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // Owners before the windows they own, so that each can be made the dialog of its owner.
  for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
    Shown* s = ById(w->id);
    const int x = desktop_.left + w->rect.left, y = desktop_.top + w->rect.top;
    const int width = std::max(1, w->rect.Width()), height = std::max(1, w->rect.Height());
    if (s == nullptr) {
      Shown made;
      made.id = w->id;
      made.owner = w->owner;
      made.rect = w->rect;
      made.title = w->title;
      int left = x, top = y;
      if (w->owner == 0 && !monitors_.empty()) {
        // A window of its own is placed as a window manager places a new one:
        // centred on the primary monitor. The platform's window follows.
        const Rect& m = monitors_.front();
        const Point at{m.left + (m.Width() - width) / 2, m.top + (m.Height() - height) / 2};
        made.rect = made.rect.Offset(at.x - made.rect.left, at.y - made.rect.top);
        left = desktop_.left + at.x;
        top = desktop_.top + at.y;
        if (!(made.rect == w->rect)) {
          InputEvent moved;
          moved.kind = InputEvent::Kind::Moved;
          moved.window = w->id;
          moved.x = at.x;
          moved.y = at.y;
          moves_.push_back(moved);
        }
      }
      made.window.reset(SDL_CreateWindow(w->title.c_str(), left, top, width, height, SDL_WINDOW_HIDDEN));
      if (!made.window) continue;
      if (Shown* owner = ById(w->owner)) SDL_SetWindowModalFor(made.window.get(), owner->window.get());
      if (SDL_Surface* surface = SDL_GetWindowSurface(made.window.get()))
        SDL_FillRect(surface, nullptr, 0);
      SDL_ShowWindow(made.window.get());
      shown_.push_back(std::move(made));
      Focus(shown_.back());
      ShowAll(shown_.back());
      continue;
    }
    if (!(s->rect == w->rect)) {
      if (s->rect.left != w->rect.left || s->rect.top != w->rect.top)
        SDL_SetWindowPosition(s->window.get(), x, y);
      if (s->rect.Width() != w->rect.Width() || s->rect.Height() != w->rect.Height())
        SDL_SetWindowSize(s->window.get(), width, height);
      s->rect = w->rect;
      ShowAll(*s);
    }
    if (s->title != w->title) {
      SDL_SetWindowTitle(s->window.get(), w->title.c_str());
      s->title = w->title;
    }
  }
  // The platform's order, top first.
  std::sort(shown_.begin(), shown_.end(), [&](const Shown& a, const Shown& b) {
    auto at = [&](std::uint16_t id) {
      return std::find_if(windows.begin(), windows.end(),
                          [&](const TopLevelWindow& w) { return w.id == id; }) - windows.begin();
    };
    return at(a.id) < at(b.id);
  });
  // The keyboard focus was on a window that went (a dialog that ended): it
  // passes to the window now on top, as the platform's activation does.
  if (focusGone && !shown_.empty()) Focus(shown_.front());
}

void SdlDesktopBackend::Focus(Shown& s) {
  SDL_RaiseWindow(s.window.get());
  // Without a window manager nobody else hands the keyboard focus over.
  SDL_SetWindowInputFocus(s.window.get());
}

void SdlDesktopBackend::Show(Shown& s, std::span<const Rect> areas) {
  if (screen_ == nullptr) return;
  SDL_Surface* target = SDL_GetWindowSurface(s.window.get());
  if (target == nullptr) return;
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<Pixel*>(screen_->Data()), screen_->Width(), screen_->Height(), 32,
      screen_->Width() * static_cast<int>(sizeof(Pixel)), SDL_PIXELFORMAT_RGB888);
  if (from == nullptr) return;
  std::vector<SDL_Rect> updated;
  updated.reserve(areas.size());
  for (const Rect& area : areas) {
    const Rect r = area.Intersect(s.rect).Intersect(screen_->Bounds());
    if (r.Empty()) continue;
    SDL_Rect src{r.left, r.top, r.Width(), r.Height()};
    SDL_Rect dst{r.left - s.rect.left, r.top - s.rect.top, r.Width(), r.Height()};
    SDL_BlitSurface(from, &src, target, &dst);
    updated.push_back(dst);
  }
  SDL_FreeSurface(from);
  if (!updated.empty())
    SDL_UpdateWindowSurfaceRects(s.window.get(), updated.data(), static_cast<int>(updated.size()));
}

void SdlDesktopBackend::ShowAll(Shown& s) { Show(s, std::span<const Rect>(&s.rect, 1)); }

void SdlDesktopBackend::Present(const Surface& screen, std::span<const Rect> changed) {
  screen_ = &screen;
  for (Shown& s : shown_) Show(s, changed);
  ++presents_;
}

std::optional<InputEvent> SdlDesktopBackend::FocusChange() {
  const bool focused = SDL_GetKeyboardFocus() != nullptr;
  if (focused) focusLostAt_.reset();
  InputEvent out;
  if (focused && !active_) {
    active_ = true;
    out.kind = InputEvent::Kind::AppActivate;
    return out;
  }
  if (!focused && active_) {
    if (!focusLostAt_) focusLostAt_ = Now();
    if (Now() - *focusLostAt_ < kFocusSettleMs) return std::nullopt;
    focusLostAt_.reset();
    active_ = false;
    out.kind = InputEvent::Kind::AppDeactivate;
    return out;
  }
  return std::nullopt;
}

std::optional<InputEvent> SdlDesktopBackend::Translate(const SDL_Event& ev) {
  if (auto key = events_->Keyboard(ev)) return key;
  InputEvent out;
  switch (ev.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const Shown* s = ByWindowId(SdlEvents::MouseWindow(ev));
      if (s == nullptr) return std::nullopt;
      const Point at = SdlEvents::MouseAt(ev);
      return events_->Mouse(ev, {s->rect.left + at.x, s->rect.top + at.y});
    }
    case SDL_WINDOWEVENT: {
      Shown* s = ByWindowId(ev.window.windowID);
      if (s == nullptr) return std::nullopt;
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_MOVED: {
          // Where the window manager put it (its frame around it): the window follows.
          const Point at{ev.window.data1 - desktop_.left, ev.window.data2 - desktop_.top};
          if (at.x == s->rect.left && at.y == s->rect.top) return std::nullopt;
          s->rect = s->rect.Offset(at.x - s->rect.left, at.y - s->rect.top);
          out.kind = InputEvent::Kind::Moved;
          out.window = s->id;
          out.x = at.x;
          out.y = at.y;
          return out;
        }
        case SDL_WINDOWEVENT_EXPOSED:
          ShowAll(*s);
          return std::nullopt;
        case SDL_WINDOWEVENT_CLOSE:
          out.kind = InputEvent::Kind::Close;
          out.window = s->id;
          return out;
        default:
          return FocusChange();
      }
    }
    case SDL_QUIT:
      out.kind = InputEvent::Kind::Quit;
      return out;
    default:
      return std::nullopt;
  }
}

std::optional<InputEvent> SdlDesktopBackend::Wait(std::optional<std::uint32_t> deadline) {
  if (!moves_.empty()) {
    const InputEvent e = moves_.front();
    moves_.pop_front();
    return e;
  }
  if (auto e = events_->Pending()) return e;
  SDL_Event ev;
  for (;;) {
    // Input already queued comes first, even past the deadline.
    while (SDL_PollEvent(&ev) != 0) {
      if (auto e = Translate(ev)) return e;
    }
    if (auto e = FocusChange()) return e;
    WakeUp wake(Now());
    if (deadline) {
      if (wake.Passed(*deadline)) return std::nullopt;
      wake.At(*deadline);
    }
    if (focusLostAt_) wake.At(*focusLostAt_ + kFocusSettleMs);
    if (SDL_WaitEventTimeout(&ev, wake.Ms()) != 0) {
      if (auto e = Translate(ev)) return e;
    }
  }
}

void SdlDesktopBackend::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlDesktopBackend::WarpCursor(int x, int y) {
  SDL_WarpMouseGlobal(desktop_.left + x, desktop_.top + y);
  events_->PointerAt({x, y});
}

std::optional<Point> SdlDesktopBackend::PointerPosition() {
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  const Point p{std::clamp(gx - desktop_.left, 0, desktop_.Width() - 1),
                std::clamp(gy - desktop_.top, 0, desktop_.Height() - 1)};
  events_->PointerAt(p);
  return p;
}

std::optional<int> SdlDesktopBackend::Dpi() { return DisplayDpi(anchor_.get()); }

void SdlDesktopBackend::Beep() {
  const std::optional<X11Window> x11 = X11WindowOf(anchor_.get());
  if (!x11) return;
  XBell(x11->display, 0);
  XFlush(x11->display);
}

}  // namespace drune::platform

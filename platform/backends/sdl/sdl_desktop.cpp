#include "backends/sdl/sdl_desktop.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backends/sdl/dpi.h"
#include "backends/sdl/monitors.h"
#include "backends/sdl/sdl_error.h"
#include "core/window_look.h"
#include "backends/sdl/native_window.h"
#include "backends/x11/x11_bell.h"
#include "backends/x11/x11_window_names.h"
#include "gfx/region.h"

namespace drune::platform {

SdlDesktopBackend::~SdlDesktopBackend() {
  // Owned windows go before their owners.
  while (!shown_.empty()) shown_.erase(shown_.begin());
}

std::unique_ptr<SdlDesktopBackend> SdlDesktopBackend::Create(const SdlDesktopOptions& options,
                                                             std::string& error) {
  const std::optional<PresentPath> present = options.present;
  if (!present) return nullptr;
  std::unique_ptr<SdlDesktopBackend> b(new SdlDesktopBackend());
  // The windows' class (X11's WM_CLASS) is the program's, whatever its file
  // is called, unless the user names another.
  setenv("SDL_VIDEO_X11_WMCLASS", "drune", 0);
  if (!b->session_.Open(options.videoDriver, options.displays, false, error)) return nullptr;
  b->x11_ = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;

  const std::vector<Rect> monitors = DisplayMonitors();
  if (monitors.empty()) {
    error = SdlError("cannot read the display's size");
    return nullptr;
  }
  b->desktop_ = Desktop(monitors);
  b->monitors_ = OnDesktop(monitors, b->desktop_);
  b->anchor_.reset(SDL_CreateWindow("drune", 0, 0, 1, 1, SDL_WINDOW_HIDDEN));
  if (!b->anchor_) {
    error = WindowError();
    return nullptr;
  }
  if (b->x11_) b->session_.TakeX11Loss(b->anchor_.get());
  if (!b->ChooseCanvas(*present, error)) return nullptr;
  b->events_ = std::make_unique<SdlEvents>();
  // Characters come from text input, so from the active keyboard layout.
  SDL_StartTextInput();
  b->clock_.Restart();
  return b;
}

bool SdlDesktopBackend::ChooseCanvas(PresentPath path, std::string& error) {
  // SDL's window surface: X11's shared memory (unless gl is asked for), or a
  // texture of SDL's renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, path == PresentPath::Gl ? "1" : "0");
  // The anchor's surface answers for every window's: SDL decides once.
  SDL_ClearError();
  if (SDL_GetWindowSurface(anchor_.get()) != nullptr) return true;
  const char* said = SDL_GetError();
  error = std::string("sdl: cannot draw into a window (SDL's window surface: ") +
          (*said != '\0' ? said : "SDL made none") + ")";
  std::replace(error.begin(), error.end(), '\n', ' ');
  return false;
}

SdlDesktopBackend::Shown* SdlDesktopBackend::ByWindowId(std::uint32_t sdlId) {
  for (Shown& s : shown_)
    if (SDL_GetWindowID(s.window.get()) == sdlId) return &s;
  return nullptr;
}

// SDL's hit test of the windows: the caption moves a window, as the
// display's own caption would.
struct CaptionHitTest {
  static SDL_HitTestResult SDLCALL Hit(SDL_Window* window, const SDL_Point* at, void* data) {
    return static_cast<const SdlDesktopBackend*>(data)->OnCaption(window, at->x, at->y)
               ? SDL_HITTEST_DRAGGABLE
               : SDL_HITTEST_NORMAL;
  }
};

bool SdlDesktopBackend::OnCaption(SDL_Window* window, int x, int y) const {
  for (const Shown& s : shown_)
    if (s.window.get() == window) return s.caption.Contains(Point{x, y});
  return false;
}

void SdlDesktopBackend::AppIcon(const IconImage& icon) {
  icon_ = IconArgb(icon);
  for (Shown& s : shown_) SetIcon(s.window.get());
}

void SdlDesktopBackend::SetIcon(SDL_Window* window) {
  if (icon_.argb.empty()) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon_.argb.data(), icon_.width, icon_.height, 32, icon_.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

void SdlDesktopBackend::SetTitle(SDL_Window* window, std::string_view text) const {
  // X11's SDL converts a title to the C locale's set (losing what it lacks,
  // and leaking the rest): there the names are ours.
  const std::optional<X11Window> x = x11_ ? X11WindowOf(window) : std::nullopt;
  if (!x) {
    SDL_SetWindowTitle(window, WindowTitle(text).c_str());
    return;
  }
  SetX11WindowNames(x->display, x->window, WindowTitle(text), Latin1WindowTitle(text));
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
  std::vector<std::uint16_t> redraw;  // once the order is the platform's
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
      made.caption = w->caption;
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
      // Its frame and caption are the platform's own, drawn in the window: the
      // display adds none, and the caption moves it (neither resized nor maximised).
      made.window.reset(SDL_CreateWindow("", left, top, width, height,
                                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS));
      if (!made.window) continue;
      SDL_SetWindowHitTest(made.window.get(), &CaptionHitTest::Hit, this);
      SetIcon(made.window.get());
      // The canvas first: SDL may make the window again to give it a surface.
      made.canvas = std::make_unique<SdlSurfaceCanvas>(made.window.get());
      if (!made.canvas) continue;
      SetTitle(made.window.get(), w->title);  // on the window SDL keeps
      Shown* owner = ById(w->owner);
      if (owner != nullptr) SDL_SetWindowModalFor(made.window.get(), owner->window.get());
      SDL_ShowWindow(made.window.get());
      shown_.push_back(std::move(made));
      Focus(shown_.back());
      redraw.push_back(w->id);
      continue;
    }
    if (!(s->rect == w->rect)) {
      if (s->rect.left != w->rect.left || s->rect.top != w->rect.top)
        SDL_SetWindowPosition(s->window.get(), x, y);
      if (s->rect.Width() != w->rect.Width() || s->rect.Height() != w->rect.Height())
        SDL_SetWindowSize(s->window.get(), width, height);
      s->rect = w->rect;
      redraw.push_back(w->id);
    }
    if (s->title != w->title) {
      SetTitle(s->window.get(), w->title);
      s->title = w->title;
    }
    s->caption = w->caption;
  }
  // The platform's order, top first.
  std::sort(shown_.begin(), shown_.end(), [&](const Shown& a, const Shown& b) {
    auto at = [&](std::uint16_t id) {
      return std::find_if(windows.begin(), windows.end(),
                          [&](const TopLevelWindow& w) { return w.id == id; }) - windows.begin();
    };
    return at(a.id) < at(b.id);
  });
  for (std::uint16_t id : redraw)
    if (Shown* s = ById(id)) ShowAll(*s);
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
  // The screen under a window above is that window's, shown in its own
  // window, which the window manager may have put elsewhere: what this one
  // showed there before stays.
  Region visible(s.rect);
  for (const Shown& above : shown_) {
    if (&above == &s) break;
    visible.Subtract(above.rect);
  }
  std::vector<Rect> pieces;
  for (const Rect& area : areas)
    visible.ForEachIntersected(area, [&](const Rect& r) { pieces.push_back(r); });
  if (!pieces.empty()) s.canvas->Draw(*screen_, s.rect, pieces);
}

void SdlDesktopBackend::ShowAll(Shown& s) { Show(s, std::span<const Rect>(&s.rect, 1)); }

void SdlDesktopBackend::Present(const Surface& screen, std::span<const Rect> changed) {
  screen_ = &screen;
  for (Shown& s : shown_) Show(s, changed);
  ++presents_;
}

std::optional<InputEvent> SdlDesktopBackend::FocusChange() {
  return activation_.Check(SDL_GetKeyboardFocus() != nullptr, Now());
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
          // Where the window manager put it (its frame around it): the window
          // follows. Only X11 tells.
          if (!x11_) return std::nullopt;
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
          // A window of its own is the program's: the display's request to
          // close it is the request to close the program (Quit), as when its
          // last window closes. An owned one's is its own close button.
          out.kind = s->owner == 0 ? InputEvent::Kind::Quit : InputEvent::Kind::Close;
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
    if (auto e = session_.Ended()) return e;
    // Input already queued comes first, even past the deadline.
    while (SDL_PollEvent(&ev) != 0) {
      if (auto e = Translate(ev)) return session_.Confirmed(*e);
    }
    if (auto e = FocusChange()) return e;
    WakeUp wake(Now());
    if (deadline) {
      if (wake.Passed(*deadline)) return std::nullopt;
      wake.At(*deadline);
    }
    if (const auto due = activation_.DueAt()) wake.At(*due);
    if (session_.WaitEvent(ev, wake.Ms()) != 0) {
      if (auto e = Translate(ev)) return session_.Confirmed(*e);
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
  if (const std::optional<X11Window> x11 = X11WindowOf(anchor_.get())) RingX11Bell(x11->display);
}

}  // namespace drune::platform

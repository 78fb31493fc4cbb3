// The SDL2 display backend.
//
// Choices worth knowing:
// - Full screen on X11 is an override-redirect window over every monitor, so
//   that with or without a window manager it sits at the display's origin,
//   covers it, has no decoration and stays above everything. Such a window is
//   not kept on top by anyone, so it raises itself as soon as it hears of a
//   window put above it, and every kRaiseIntervalMs besides. When the screen
//   takes another size or other monitors (RandR), the window follows, and
//   the platform hears a Resize.
// - Elsewhere (the console) full screen is a borderless window in
//   SDL's desktop full screen on each display, the primary's first: the
//   screen is their displays' rectangles together, in each window's pixels
//   (monitors.h: ScreenParts), and each window shows its part of it. Input
//   from any of them comes in screen pixels; the application stays active
//   while the focus passes between them (kFocusSettleMs). When a window's
//   size in pixels changes (the compositor tells a display's density only
//   once the window is on it), the screen is laid out again and the platform
//   hears a Resize.
// - Presenting is the presenter's (presenter.h); Wait() shows a held frame as
//   soon as its time comes, so none is dropped. On X11 the screen is drawn
//   straight into shared memory the server reads; DRUNE_PRESENT=gl picks
//   SDL's renderer instead, which serves on the other drivers.
// - The X server's own screen saver and DPMS keep working while the saver
//   runs: SDL is not let to hold them off, so the display still blanks and
//   powers down on its timeout. Meanwhile nothing is presented (x11_blank.h)
//   and the timers stand still; the first present after it shows the frame
//   of the moment it went dark.
// - SDL installs no signal handlers: Ctrl+C and SIGTERM keep their default
//   meaning and end the process at once, instead of becoming a Quit that a
//   password prompt could hold up. The display's own close request is a Quit.
// - A MouseMove is reported only when the position changes; WarpCursor records
//   its target as the known position, so the warp's own motion is swallowed.
// - GrabInput grabs keyboard and pointer, and keeps SDL from minimizing the
//   window on Alt+Tab while the keyboard is held. On X11 the hold is
//   x11_hold.h's (real X grabs kept against focus changes and unmaps); SDL's
//   own grabs serve elsewhere, where SDL lets one window at a time hold them:
//   with a window on each display the one with the focus does. A hold the X
//   server refuses for a second is said once on standard error; a protected
//   saver then ends (kUnheldStatus), since other programs get what is typed.
// - Characters come from SDL's text input (the active keyboard layout); see
//   events.h.
#include "backends/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/sdl/dpi.h"
#include "backends/sdl/events.h"
#include "backends/sdl/monitors.h"
#include "backends/sdl/outputs.h"
#include "backends/sdl/sdl_error.h"
#include "backends/sdl/split_output.h"
#include "backends/sdl/native_window.h"
#include "backends/x11/x11_bell.h"
#include "backends/x11/x11_display.h"

namespace drune::platform {

namespace {

Rect ToRect(const SDL_Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

// SDL lets every grab of its connection go when it hears of these; an unmap
// loses them anyway.
bool LoosensGrabs(const SDL_Event& ev) {
  if (ev.type != SDL_WINDOWEVENT) return false;
  switch (ev.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_TAKE_FOCUS:
      return true;
    default:
      return false;
  }
}

}  // namespace

SdlBackend::~SdlBackend() {
  for (Part& p : parts_) GrabWindow(p.window.get(), false);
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
  const std::optional<PresentPath> present = options.present;

  std::unique_ptr<SdlBackend> b(new SdlBackend());
  b->protectedNow_ = options.protectedNow;
  b->covered_ = options.covered;
  b->path_ = *present;
  if (!b->session_.Open(options.videoDriver, options.displays, fullScreen, error)) return nullptr;

  const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  if (fullScreen && x11) {
    // An override-redirect window over every monitor: it is outside any
    // window manager's reach, so it simply takes the desktop's place; asking
    // for the full-screen state there would only wait for a manager that may
    // not exist, and cover one monitor.
    const std::vector<Rect> monitors = DisplayMonitors();
    if (monitors.empty()) {
      error = SdlError("cannot read the display's size");
      return nullptr;
    }
    const Rect desktop = Desktop(monitors);
    b->heads_ = monitors;
    b->monitors_ = OnDesktop(monitors, desktop);
    SDL_Window* window =
        SDL_CreateWindow("drune", desktop.left, desktop.top, desktop.Width(), desktop.Height(),
                         SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
      error = WindowError();
      return nullptr;
    }
    b->parts_.push_back({SdlWindowPtr(window), {}, {}, 0, {}});
  } else if (fullScreen) {
    // Each display full screen in a window of its own, placed on it by the
    // display's index (the compositor alone places windows here).
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) continue;
      SDL_Window* window = SDL_CreateWindow(
          "drune", SDL_WINDOWPOS_UNDEFINED_DISPLAY(i), SDL_WINDOWPOS_UNDEFINED_DISPLAY(i), bounds.w,
          bounds.h,
          SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
              SDL_WINDOW_ALLOW_HIGHDPI);
      // A driver that cannot open a window for another display still covers the first.
      if (window == nullptr && b->parts_.empty()) {
        error = WindowError();
        return nullptr;
      }
      if (window != nullptr) b->parts_.push_back({SdlWindowPtr(window), {}, {}, i, ToRect(bounds)});
    }
    if (b->parts_.empty()) {
      error = SdlError("cannot read the display's size");
      return nullptr;
    }
    b->perDisplay_ = true;
  } else {
    SDL_Window* window = SDL_CreateWindow("drune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.windowSize->first, options.windowSize->second,
                                          SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
      error = WindowError();
      return nullptr;
    }
    b->parts_.push_back({SdlWindowPtr(window), {}, {}, 0, {}});
  }

  if (x11) b->session_.TakeX11Loss(b->parts_.front().window.get());

  const Presenter::Clock clock = [raw = b.get()] { return raw->Now(); };
  if (b->perDisplay_) {
    const std::vector<Rect> areas = b->Layout();
    std::vector<WindowPart> parts;
    for (std::size_t i = 0; i < areas.size(); ++i)
      parts.push_back({b->parts_[i].window.get(), areas[i]});
    std::unique_ptr<SplitOutput> split = MakeSdlOutput(parts, *present, error);
    if (!split) return nullptr;
    b->split_ = split.get();
    b->presenter_ = std::make_unique<Presenter>(std::move(split), clock,
                                                RefreshInterval(parts.front().window));
    for (std::size_t i = 0; i < areas.size(); ++i) b->parts_[i].area = areas[i];
    b->monitors_ = areas;
    b->activation_ = FocusActivation(kFocusSettleMs);
  } else {
    Part& only = b->parts_.front();
    std::unique_ptr<PresentOutput> output = MakeSdlOutput(only.window.get(), *present, error);
    if (!output) return nullptr;
    b->presenter_ = std::make_unique<Presenter>(std::move(output), clock,
                                                RefreshInterval(only.window.get()));
    only.area = {0, 0, b->presenter_->Width(), b->presenter_->Height()};
    SDL_GetWindowSize(only.window.get(), &only.units.x, &only.units.y);
  }

  // Characters come from text input, so from the active keyboard layout.
  SDL_StartTextInput();
  SDL_Window* primary = b->parts_.front().window.get();
  if (x11) {
    if (const std::optional<X11Window> on = X11WindowOf(primary)) {
      b->hold_ = X11Hold::Over(on->display, on->window);
      b->blank_ = X11Blank::Watch(X11DisplayName(on->display));
      b->presenter_->WatchDark(b->blank_.get());
      if (fullScreen) b->cover_ = X11CoverWatch::Watch(X11DisplayName(on->display), on->window);
    }
  }
  if (fullScreen) {
    b->raises_ = b->hold_ != nullptr;
    // The primary's window last, so that it is the one with the focus.
    for (auto p = b->parts_.rbegin(); p != b->parts_.rend(); ++p) SDL_RaiseWindow(p->window.get());
    SDL_SetWindowInputFocus(primary);  // an override-redirect window gets no focus otherwise
  }
  b->clock_.Restart();
  b->presenter_->Show(true);
  return b;
}

std::vector<Rect> SdlBackend::Layout() {
  std::vector<DisplayWindow> displays;
  for (Part& p : parts_) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(p.display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0)
      p.bounds = ToRect(bounds);
    SDL_GetWindowSize(p.window.get(), &p.units.x, &p.units.y);
    Point pixels;
    SDL_GetWindowSizeInPixels(p.window.get(), &pixels.x, &pixels.y);
    // Not yet sized: the display's own size, at one pixel a unit.
    if (pixels.x <= 0 || pixels.y <= 0) pixels = {p.bounds.Width(), p.bounds.Height()};
    displays.push_back({p.bounds, pixels});
  }
  return ScreenParts(displays);
}

std::optional<InputEvent> SdlBackend::Relayout() {
  if (!perDisplay_) return std::nullopt;
  std::vector<Rect> areas = Layout();
  std::vector<Rect> now;
  if (relaid_) {
    now = *relaid_;
  } else {
    for (const Part& p : parts_) now.push_back(p.area);
  }
  if (areas == now) return std::nullopt;
  InputEvent out;
  out.kind = InputEvent::Kind::Resize;
  for (const Rect& a : areas) {
    out.x = std::max(out.x, a.right);
    out.y = std::max(out.y, a.bottom);
  }
  relaid_ = std::move(areas);
  return out;
}

void SdlBackend::Resize(int, int) {
  if (rescreened_) {
    Cover(*rescreened_);
    rescreened_.reset();
  }
  if (!relaid_) return;
  split_->Place(*relaid_);
  for (std::size_t i = 0; i < parts_.size() && i < relaid_->size(); ++i)
    parts_[i].area = (*relaid_)[i];
  monitors_ = std::move(*relaid_);
  relaid_.reset();
  // The new parts hold nothing: the next present gives them the whole screen.
  presenter_->DeviceReset();
}

std::optional<InputEvent> SdlBackend::Guard() {
  if (auto e = HoldRefused()) return e;
  if (auto e = FollowScreen()) return e;
  // The server's own saver, heard of before a raise could pass it.
  if (blank_) blank_->Dark(Now());
  KeepOnTop();
  return std::nullopt;
}

std::optional<InputEvent> SdlBackend::HoldRefused() {
  if (!hold_) return std::nullopt;
  const std::optional<std::string> why = hold_->Overdue(Now());
  if (!why) return std::nullopt;
  if (protectedNow_ && protectedNow_()) {
    std::fprintf(stderr,
                 "drune: the X server refused %s for a second, so the protected saver cannot "
                 "lock the session; it ends\n",
                 why->c_str());
    InputEvent stop;
    stop.kind = InputEvent::Kind::Stop;
    stop.status = kUnheldStatus;
    return stop;
  }
  std::fprintf(stderr,
               "drune: the X server refused %s for a second; other programs get the input "
               "until it holds (still trying)\n",
               why->c_str());
  return std::nullopt;
}

std::optional<InputEvent> SdlBackend::FollowScreen() {
  if (!cover_) return std::nullopt;
  const X11CoverWatch::News news = cover_->Read();
  raiseNow_ |= news.covered;
  if (!news.screen) return std::nullopt;
  std::vector<Rect> heads = cover_->Monitors();
  if (heads.empty() || heads == rescreened_.value_or(heads_)) return std::nullopt;
  const Rect desktop = Desktop(heads);
  rescreened_ = std::move(heads);
  InputEvent out;
  out.kind = InputEvent::Kind::Resize;
  out.x = desktop.Width();
  out.y = desktop.Height();
  return out;
}

void SdlBackend::Cover(const std::vector<Rect>& heads) {
  const Rect desktop = Desktop(heads), before = Desktop(heads_);
  if (!(desktop == before)) {
    Part& only = parts_.front();
    SDL_Window* window = only.window.get();
    if (desktop.left != before.left || desktop.top != before.top)
      SDL_SetWindowPosition(window, desktop.left, desktop.top);
    SDL_SetWindowSize(window, desktop.Width(), desktop.Height());
    std::string error;
    std::unique_ptr<PresentOutput> output = MakeSdlOutput(window, path_, error);
    if (!output) {
      // The screen keeps its size and monitors; the window, black beyond the
      // old frame, covers the new desktop all the same.
      std::fprintf(stderr, "drune: cannot follow the screen's new size: %s\n", error.c_str());
      return;
    }
    presenter_->SetOutput(std::move(output));
    only.area = {0, 0, ScreenWidth(), ScreenHeight()};
    SDL_GetWindowSize(window, &only.units.x, &only.units.y);
    raiseNow_ = true;
  }
  heads_ = heads;
  monitors_ = OnDesktop(heads, desktop);
}

SdlBackend::Part* SdlBackend::ByWindowId(std::uint32_t id) {
  for (Part& p : parts_)
    if (SDL_GetWindowID(p.window.get()) == id) return &p;
  return nullptr;
}

SdlBackend::Part& SdlBackend::PartAt(Point p) {
  Part* best = &parts_.front();
  long bestDistance = -1;
  for (Part& part : parts_) {
    const long dx = p.x < part.area.left ? part.area.left - p.x
                    : p.x >= part.area.right ? p.x - part.area.right + 1 : 0;
    const long dy = p.y < part.area.top ? part.area.top - p.y
                    : p.y >= part.area.bottom ? p.y - part.area.bottom + 1 : 0;
    const long distance = dx * dx + dy * dy;
    if (bestDistance < 0 || distance < bestDistance) {
      best = &part;
      bestDistance = distance;
    }
  }
  return *best;
}

Point SdlBackend::ToScreen(const Part& part, Point at) {
  return WindowToScreen(part.area, part.units, at);
}

Point SdlBackend::ToWindow(const Part& part, Point p) {
  return ScreenToWindow(part.area, part.units, p);
}

bool SdlBackend::HasFocus() const {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return std::any_of(parts_.begin(), parts_.end(),
                     [&](const Part& p) { return p.window.get() == focus; });
}

std::optional<InputEvent> SdlBackend::Mouse(const SDL_Event& ev) {
  const Part* part = ByWindowId(SdlEvents::MouseWindow(ev));
  if (part == nullptr) part = &parts_.front();
  return events_.Mouse(ev, ToScreen(*part, SdlEvents::MouseAt(ev)));
}

std::optional<InputEvent> SdlBackend::Focus(const SDL_Event& ev) {
  // SDL lets one window at a time hold the grabs: the one with the focus.
  if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && grabbed_ && !hold_ && parts_.size() > 1)
    if (Part* p = ByWindowId(ev.window.windowID)) GrabWindow(p->window.get(), true);
  return activation_.Check(HasFocus(), Now());
}

std::optional<InputEvent> SdlBackend::Translate(const SDL_Event& ev) {
  if (hold_ && LoosensGrabs(ev)) hold_->Loosened(Now());
  switch (ev.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return Mouse(ev);
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          return Focus(ev);
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          return Relayout();
        default:
          break;
      }
      break;
    default:
      break;
  }
  return events_.Translate(ev, *presenter_);
}

std::optional<InputEvent> SdlBackend::Wait(std::optional<std::uint32_t> deadline) {
  if (auto e = events_.Pending()) return e;
  if (auto e = session_.Ended()) return e;
  if (auto e = Guard()) return e;
  SDL_Event ev;
  presenter_->Show(false);
  // Input already queued comes first, even past the deadline, so that busy
  // timers never starve it.
  bool guarded = true;  // nothing came since the guard above
  while (SDL_PollEvent(&ev) != 0) {
    guarded = false;
    if (auto e = Translate(ev)) return session_.Confirmed(*e);
  }
  for (;;) {
    if (auto e = session_.Ended()) return e;
    // The first pass is guarded already when no event came since the top.
    if (!std::exchange(guarded, false))
      if (auto e = Guard()) return e;
    // A window's size in pixels may change without an event of its own.
    if (auto e = Relayout()) return e;
    // A loss of the focus counts once it has lasted (focus events start it).
    if (activation_.DueAt())
      if (auto e = activation_.Check(HasFocus(), Now())) return e;
    // A present the Screen held back because none was due goes out now.
    if (presenter_->BecameDue()) return std::nullopt;
    presenter_->Show(false);
    if (covered_ && presenter_->Presents() > 0 && (!hold_ || hold_->Held()))
      std::exchange(covered_, nullptr)();
    WakeUp wake(Now());
    if (deadline) {
      if (wake.Passed(*deadline)) return std::nullopt;
      wake.At(*deadline);
    }
    if (const auto due = presenter_->WakeAt()) wake.At(*due);
    // While dark only the news of the windows above ours raises it, and only
    // grabs that do not hold are tried again: nothing else wakes the wait.
    const bool dark = presenter_->Dark();
    if (raises_ && !dark) wake.At(lastRaise_ + kRaiseIntervalMs);
    if (hold_ && hold_->Holding() && (!dark || !hold_->Held())) wake.At(hold_->DueAt());
    if (const auto due = activation_.DueAt()) wake.At(*due);
    if (session_.WaitEvent(ev, wake.Ms(), {blank_ ? blank_->Fd() : -1, cover_ ? cover_->Fd() : -1},
                           &also_) != 0) {
      if (auto e = Translate(ev)) return session_.Confirmed(*e);
    }
    if (auto e = also_.Take()) return e;
  }
}

void SdlBackend::KeepOnTop() {
  if (hold_) hold_->Keep(Now());
  if (!raises_) return;
  // The server's own saver stays over us while it is on: a raise that
  // passed it before we heard of it is undone.
  if (const unsigned long saver = blank_ ? blank_->Covering() : 0) {
    if (saver != under_) hold_->Beneath(saver);
    under_ = saver;
    raiseNow_ = false;
    return;
  }
  under_ = 0;
  const std::uint32_t now = Now();
  if (!raiseNow_ && now - lastRaise_ < kRaiseIntervalMs) return;
  hold_->Raise();
  lastRaise_ = now;
  raiseNow_ = false;
}

void SdlBackend::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlBackend::GrabWindow(SDL_Window* window, bool grab) {
  SDL_SetWindowKeyboardGrab(window, grab ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowMouseGrab(window, grab ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::GrabInput(bool grab) {
  if (hold_) {
    hold_->Hold(grab, Now());
    return;
  }
  grabbed_ = grab;
  if (!grab) {
    for (Part& p : parts_) GrabWindow(p.window.get(), false);
    return;
  }
  // SDL applies a grab only while the window has the input focus: the one
  // that has it, else the primary's, given the focus.
  SDL_Window* window = parts_.front().window.get();
  for (Part& p : parts_)
    if (p.window.get() == SDL_GetKeyboardFocus()) window = p.window.get();
  if (window != SDL_GetKeyboardFocus()) SDL_SetWindowInputFocus(window);
  GrabWindow(window, true);
}

void SdlBackend::Beep() {
  if (const std::optional<X11Window> x11 = X11WindowOf(parts_.front().window.get()))
    RingX11Bell(x11->display);
}

void SdlBackend::WarpCursor(int x, int y) {
  const Point p{std::clamp(x, 0, ScreenWidth() - 1), std::clamp(y, 0, ScreenHeight() - 1)};
  Part& part = PartAt(p);
  const Point w = ToWindow(part, p);
  SDL_WarpMouseInWindow(part.window.get(), w.x, w.y);
  events_.PointerAt(p);
}

std::optional<Point> SdlBackend::PointerPosition() {
  Point p;
  if (perDisplay_) {
    // Where the pointer is in the window it is over; a compositor tells no more.
    const Part* part = nullptr;
    for (const Part& q : parts_)
      if (q.window.get() == SDL_GetMouseFocus()) part = &q;
    if (part == nullptr) return std::nullopt;
    Point at;
    SDL_GetMouseState(&at.x, &at.y);
    p = ToScreen(*part, at);
  } else {
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(parts_.front().window.get(), &wx, &wy);
    p = ToScreen(parts_.front(), {gx - wx, gy - wy});
  }
  events_.PointerAt(p);  // so the first real motion from here is a change
  return p;
}

std::optional<int> SdlBackend::Dpi() { return DisplayDpi(parts_.front().window.get()); }

std::vector<Rect> SdlBackend::Monitors() { return monitors_; }

}  // namespace drune::platform

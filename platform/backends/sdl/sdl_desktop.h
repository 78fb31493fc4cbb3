// Configuration on a desktop: each visible top-level window of the platform
// is a window of the display's own, of the same size and where the platform
// has it (a window without an owner is first centred on the primary monitor,
// as a window manager places a new window, and the platform's follows),
// managed by the window manager (its keyboard focus, its place) but without
// its frame: the platform draws each window's frame and caption itself, and
// dragging that caption is the display's own move. A window is never resized
// or maximised; it is titled "Drune! – <text>", of class drune, with the
// module's icon. Nothing else of the screen is shown, so no backdrop hides
// the desktop. Owned windows (nested dialogs, message boxes) are the
// display's dialogs over their owner's window. The display's request to close
// a window of its own is the request to close the program (Quit); an owned
// window's is its close button (Close).
//
// The screen (every monitor together) is the platform's as ever; each window
// shows its own rectangle of it. Input comes from whichever of the windows it
// reaches, in screen pixels; the application is active while one of them has
// the keyboard focus.
//
// A window's pixels go into SDL's window surface (X11 shared memory, or
// with DRUNE_PRESENT=gl a texture of SDL's renderer); with none to be had,
// Create fails and says why. (On Wayland the configuration's windows are
// wayland/desktop_backend.h's.)
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/sdl/events.h"
#include "backends/sdl/outputs.h"
#include "backends/sdl/sdl_session.h"
#include "backends/sdl/window_canvas.h"
#include "core/backend.h"
#include "core/display_names.h"
#include "core/focus_activation.h"
#include "core/run_clock.h"
#include "core/window_look.h"

union SDL_Event;
struct SDL_Window;

namespace drune::platform {

struct SdlDesktopOptions {
  // SDL's video driver by name; none: the first real display that opens.
  std::optional<std::string> videoDriver = std::nullopt;
  // Where windows are drawn: shm or auto (SDL's window surface in X11's
  // shared memory), gl (SDL's window surface as a renderer's texture); the
  // host reads DRUNE_PRESENT.
  PresentPath present = PresentPath::Auto;
  // The displays SDL's drivers are tried on (and named in messages).
  DisplayNames displays;
};

class SdlDesktopBackend final : public Backend, private FrameTarget {
 public:
  // Opens the display; nullptr and a one-line message in `error` when it cannot.
  static std::unique_ptr<SdlDesktopBackend> Create(const SdlDesktopOptions& options,
                                                   std::string& error);
  ~SdlDesktopBackend() override;
  SdlDesktopBackend(const SdlDesktopBackend&) = delete;
  SdlDesktopBackend& operator=(const SdlDesktopBackend&) = delete;

  int ScreenWidth() const override { return desktop_.Width(); }
  int ScreenHeight() const override { return desktop_.Height(); }
  std::uint32_t Now() const override { return clock_.Now(); }
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  // Each window shows its part of the screen: the frames are the windows'.
  FrameTarget& Frames() override { return *this; }
  // "sdl": SDL's window surfaces.
  std::string PresentName() const { return "sdl"; }
  void ShowCursor(bool shown) override;
  void GrabInput(bool) override {}  // nothing covers the desktop here
  void WarpCursor(int x, int y) override;
  std::optional<Point> PointerPosition() override;
  std::optional<int> Dpi() override;
  void Beep() override;
  std::vector<Rect> Monitors() override { return monitors_; }
  bool ShowsTopLevels() const override { return true; }
  void TopLevels(std::span<const TopLevelWindow> windows) override;
  void AppIcon(const IconImage& icon) override;

  // How long the keyboard focus may be away from all the windows before the
  // application counts as deactivated: the time it takes to pass from one of
  // them to another.
  static constexpr std::uint32_t kFocusSettleMs = 100;

 private:
  void Present(const Surface& screen, std::span<const Rect> changed) override;
  std::uint64_t Presents() const override { return presents_; }

  struct Shown {
    std::uint16_t id = 0;  // the top-level window's handle
    std::uint16_t owner = 0;
    SdlWindowPtr window;
    std::unique_ptr<WindowCanvas> canvas;  // goes before its window
    Rect rect;             // screen pixels, where the platform has it
    std::string title;
    Rect caption;          // window pixels: dragging it moves the window
  };

  SdlDesktopBackend() = default;
  std::optional<InputEvent> Translate(const SDL_Event& ev);
  Shown* ByWindowId(std::uint32_t sdlId);
  Shown* ById(std::uint16_t id);
  // Raises the window and gives it the keyboard focus.
  void Focus(Shown& s);
  // Copies `areas` (screen pixels) of the last screen into the window.
  void Show(Shown& s, std::span<const Rect> areas);
  void ShowAll(Shown& s);
  std::optional<InputEvent> FocusChange();
  // Chooses where windows are drawn; false with a one-line message when nowhere.
  bool ChooseCanvas(PresentPath path, std::string& error);
  // Whether `x`, `y` (the window's pixels) is on the window's caption, which moves it.
  bool OnCaption(SDL_Window* window, int x, int y) const;
  friend struct CaptionHitTest;
  void SetIcon(SDL_Window* window);
  // "Drune! – <text>" (window_look.h), in every name the display reads.
  void SetTitle(SDL_Window* window, std::string_view text) const;

  SdlSession session_;   // first: SDL closes after its windows
  SdlWindowPtr anchor_;  // hidden: the display's density and bell
  std::vector<Shown> shown_;  // top first
  std::unique_ptr<SdlEvents> events_;
  std::vector<Rect> monitors_;  // screen pixels, primary first
  Rect desktop_;                // every monitor, in the display's coordinates
  const Surface* screen_ = nullptr;  // the last screen presented
  std::uint64_t presents_ = 0;
  bool x11_ = false;
  FocusActivation activation_{kFocusSettleMs};
  std::deque<InputEvent> moves_;  // where windows were placed, for the platform to follow
  IconPixels icon_;  // every window's; none until the platform gives it
  RunClock clock_;
};

}  // namespace drune::platform

// The SDL2 display backend: a real full-screen or windowed display, real input
// and a steady clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/present/presenter.h"
#include "backends/sdl/events.h"
#include "backends/sdl/outputs.h"
#include "backends/sdl/sdl_session.h"
#include "backends/x11/x11_blank.h"
#include "backends/x11/x11_cover.h"
#include "backends/x11/x11_hold.h"
#include "core/backend.h"
#include "core/display_names.h"
#include "core/exit_status.h"
#include "core/focus_activation.h"
#include "core/run_clock.h"
#include "core/wait.h"

struct SDL_Window;
union SDL_Event;

namespace drune::platform {

class SplitOutput;

struct SdlOptions {
  // A plain window of this pixel size; none: full screen on the whole display.
  std::optional<std::pair<int, int>> windowSize = std::nullopt;
  // How frames reach the display (the host reads DRUNE_PRESENT); Auto: the
  // best the video driver has.
  PresentPath present = PresentPath::Auto;
  // The displays SDL's drivers are tried on (and named in messages).
  DisplayNames displays;
  // SDL's video driver by name (any, SDL's invisible ones too); none: the
  // first real display that opens.
  std::optional<std::string> videoDriver = std::nullopt;
  // Whether password protection is on now: on X11 a protected saver that
  // cannot hold the keyboard and the pointer ends instead of running on
  // without them. None: off.
  std::function<bool()> protectedNow = nullptr;
  // Called once, when the saver covers the screen: on X11 full screen once
  // the grabs hold and a frame is shown, elsewhere at the first frame shown.
  std::function<void()> covered = nullptr;
};

class SdlBackend : public Backend {
 public:
  // Opens the display; nullptr and a one-line message in `error` when it
  // cannot. Only one can be open at a time (SDL's video state is per process).
  static std::unique_ptr<SdlBackend> Create(const SdlOptions& options, std::string& error);
  ~SdlBackend() override;

  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // The presenter's output's size: the screen.
  int ScreenWidth() const override { return presenter_->Width(); }
  int ScreenHeight() const override { return presenter_->Height(); }
  std::uint32_t Now() const override { return clock_.Now(); }
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  FrameTarget& Frames() override { return *presenter_; }
  void Resize(int width, int height) override;
  // "x11-shm", "x11" or "gl (renderer)".
  std::string PresentName() const { return presenter_->OutputName(); }
  void ShowCursor(bool shown) override;
  void GrabInput(bool grab) override;
  void WarpCursor(int x, int y) override;
  std::optional<Point> PointerPosition() override;
  std::optional<int> Dpi() override;
  std::vector<Rect> Monitors() override;
  void Beep() override;
  void WatchAlso(int fd, Readable readable) override { also_.Add(fd, std::move(readable)); }

  // How often an X11 full-screen window puts itself back on top, besides
  // each time it hears of a window put above it.
  static constexpr std::uint32_t kRaiseIntervalMs = 250;
  // The status of a protected saver that could not hold the input: as when
  // there is no display, nothing was locked.
  static constexpr int kUnheldStatus = kExitNoDisplay;
  // With a window on each display: how long the keyboard focus may be away
  // from all of them before the application counts as deactivated (the time
  // it takes to pass from one of them to another).
  static constexpr std::uint32_t kFocusSettleMs = 100;

 private:
  // A window of the display and the part of the screen it shows.
  struct Part {
    SdlWindowPtr window;
    Rect area;       // screen pixels
    Point units;     // the window's size in the units SDL reports the mouse in
    int display = 0;  // with a window on each display: SDL's display index
    Rect bounds;      // and that display's rectangle, in SDL's units
  };

  SdlBackend() = default;
  // Full screen on X11: the hold's refusal, the screen's changes and windows
  // put above ours, answered; a Stop or a Resize for the platform.
  std::optional<InputEvent> Guard();
  std::optional<InputEvent> HoldRefused();
  std::optional<InputEvent> FollowScreen();
  // The window over the desktop of `heads` (display pixels), the presenter's
  // output of the new size.
  void Cover(const std::vector<Rect>& heads);
  void KeepOnTop();
  std::optional<InputEvent> Translate(const SDL_Event& ev);
  std::optional<InputEvent> Mouse(const SDL_Event& ev);
  std::optional<InputEvent> Focus(const SDL_Event& ev);
  Part* ByWindowId(std::uint32_t id);
  // The part that holds `p` (screen pixels), else the nearest.
  Part& PartAt(Point p);
  // A position in a part's window to screen pixels, and back.
  static Point ToScreen(const Part& part, Point at);
  static Point ToWindow(const Part& part, Point p);
  bool HasFocus() const;
  // With a window on each display: the parts the windows' sizes make now.
  std::vector<Rect> Layout();
  // A Resize for the platform when the windows' sizes in pixels have changed
  // since the layout (a display's density came to be known, or changed).
  std::optional<InputEvent> Relayout();
  void GrabWindow(SDL_Window* window, bool grab);

  // Declared first, so it closes SDL after everything below is gone.
  SdlSession session_;
  std::vector<Part> parts_;  // the primary display's first
  bool perDisplay_ = false;  // full screen off X11: a window on each display
  std::unique_ptr<X11Blank> blank_;  // on X11: the server's own saver and DPMS
  std::unique_ptr<Presenter> presenter_;  // watches blank_
  SplitOutput* split_ = nullptr;  // with a window on each display: the presenter's output
  std::optional<std::vector<Rect>> relaid_;  // parts told to the platform, not yet taken up
  SdlEvents events_;
  FocusActivation activation_{0};
  std::unique_ptr<X11Hold> hold_;  // on X11: the grabs, as real X grabs
  std::unique_ptr<X11CoverWatch> cover_;  // full screen on X11: screen changes, windows above
  unsigned long under_ = 0;          // the server's saver window we were put under
  bool raises_ = false;            // full screen on X11: raised every kRaiseIntervalMs
  bool raiseNow_ = false;          // a window was put above ours
  bool grabbed_ = false;
  std::function<bool()> protectedNow_;
  std::function<void()> covered_;  // told once it covers
  AlsoWatched also_;               // the host's descriptors
  PresentPath path_ = PresentPath::Auto;
  std::vector<Rect> heads_;        // full screen on X11: the monitors covered, display pixels
  std::optional<std::vector<Rect>> rescreened_;  // new ones told to the platform, not yet taken up

  RunClock clock_;

  std::uint32_t lastRaise_ = 0;
  std::vector<Rect> monitors_;  // screen pixels; empty in a plain window
};

}  // namespace drune::platform

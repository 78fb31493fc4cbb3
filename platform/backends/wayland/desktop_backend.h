// Configuration on a Wayland desktop: each visible top-level window of the
// platform is a window of ours (an xdg_toplevel, toplevel.h) of the same
// size, titled "Drune! – <text>", app_id drune, which keeps its size (so a
// tiling compositor floats it as a dialog) and has no frame but the one the
// platform draws: a press of the left button on the caption the platform
// names is the compositor's move of the window. Owned windows (nested
// dialogs, message boxes) are the dialogs of their owner's window. The
// compositor's request to close a window without an owner is the request to
// close the program (Quit), an owned one's its close button (Close).
//
// The screen is every output laid out as the lock lays them out (layout.h:
// their union, at the largest scale, which is every window's buffer scale);
// each window shows its own rectangle of it, in buffers of its own in shared
// memory (shm_frames.h), paced by its frame callbacks. The compositor places
// the windows where it will: a window without an owner is first centred on
// the primary output in the platform's screen, and the platform's window
// follows (Moved). What a window shows under the windows above it in the
// platform's screen stays its own, since the compositor may have put those
// elsewhere.
//
// Input: keys through the seat's keyboard (keyboard.h), the pointer in screen
// pixels from whichever window it is over, the arrow while the platform shows
// its cursor. The application is active while the compositor holds one of
// the windows activated (a passing between them does not deactivate it),
// which the platform hears as the window system's activation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/display_names.h"

namespace drune::platform {

struct WaylandDesktopOptions {
  DisplayNames displays;
};

class WaylandDesktopBackend final : public Backend {
 public:
  // Connects to the compositor the displays name; null and a one-line
  // message when it cannot.
  static std::unique_ptr<WaylandDesktopBackend> Create(const WaylandDesktopOptions& options,
                                                       std::string& error);
  ~WaylandDesktopBackend() override;
  WaylandDesktopBackend(const WaylandDesktopBackend&) = delete;
  WaylandDesktopBackend& operator=(const WaylandDesktopBackend&) = delete;

  int ScreenWidth() const override;
  int ScreenHeight() const override;
  std::uint32_t Now() const override;
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  FrameTarget& Frames() override;
  void Resize(int width, int height) override;
  void ShowCursor(bool shown) override;
  void GrabInput(bool) override {}  // nothing covers the desktop here
  // Wayland clients cannot move the pointer; the platform's cursor moves alone.
  void WarpCursor(int, int) override {}
  std::optional<Point> PointerPosition() override;
  // The primary output's: 96 times the screen's scale where it is above 1,
  // else its size's estimate (96 for one that is not physical).
  std::optional<int> Dpi() override;
  std::vector<Rect> Monitors() override;
  void WatchAlso(int fd, Readable readable) override;
  bool ShowsTopLevels() const override { return true; }
  void TopLevels(std::span<const TopLevelWindow> windows) override;

  // How long the activation may be away from all the windows before the
  // application counts as deactivated: the time it takes to pass from one of
  // them to another.
  static constexpr std::uint32_t kFocusSettleMs = 100;

 private:
  struct State;
  struct Window;
  class WindowsOutput;
  explicit WaylandDesktopBackend(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace drune::platform

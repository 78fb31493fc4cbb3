// The saver on a Wayland compositor: the session's lock (ext-session-lock-v1),
// or where the compositor cannot lock and the run allows it, a full-screen
// window of ours on every output (xdg-shell), which locks nothing: other
// programs still get input there, and the desktop's own lock, if any, is the
// host's to ask for. While the session is locked the compositor shows only
// our surfaces, one on each output, and sends all input to them; if we die,
// it stays locked, and a later start may take the abandoned lock over.
//
// The screen is the union of the outputs' rectangles (xdg-output's logical
// ones, at the outputs' scale: one screen pixel is one buffer pixel), the
// first output is the primary monitor. The Screen draws straight into shared
// memory the compositor reads (wl_shm_frames.h); presents go out at most one
// a refresh, paced by frame callbacks, and ticks never wait on them. Outputs
// that come or go while locked get or lose their surface at once, and the
// screen follows through Resize.
//
// The lock is taken only once the run can go on (the signals watched, the
// frames made, descriptors to spare), and let go only by Unlock(): every
// other end, an error or a signal included, leaves the session locked, as if
// the saver had died. SIGTERM, SIGINT and SIGHUP end the run (the host then
// dies of the signal).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/display_names.h"

namespace drune::platform {

struct WaylandOptions {
  DisplayNames displays;
  // Called once, when every output shows a frame of the saver under the
  // lock (the compositor's frame callbacks came): the desktop shows nowhere.
  // Full screen, once every output shows a frame of its window.
  std::function<void()> covered = nullptr;
  // Full screen: called when the saver's windows lose the compositor's
  // activation (another window raised, a shell's own view), as the platform
  // hears of it.
  std::function<void()> deactivated = nullptr;
};

class WaylandBackend final : public Backend {
 public:
  // Locks the session on the compositor the displays name, or where it cannot
  // lock covers its outputs full screen; null and a one-line message when it
  // can do neither.
  static std::unique_ptr<WaylandBackend> Create(const WaylandOptions& options, std::string& error);
  ~WaylandBackend() override;  // leaves the lock to the compositor unless Unlock() came
  WaylandBackend(const WaylandBackend&) = delete;
  WaylandBackend& operator=(const WaylandBackend&) = delete;

  int ScreenWidth() const override;
  int ScreenHeight() const override;
  std::uint32_t Now() const override;
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  FrameTarget& Frames() override;
  void Resize(int width, int height) override;
  void ShowCursor(bool shown) override;
  // The lock holds every input already; full screen there is nothing a
  // client may take (no keyboard-shortcut inhibitor is asked for).
  void GrabInput(bool) override {}
  // Wayland clients cannot move the pointer; the platform's cursor moves alone.
  void WarpCursor(int, int) override {}
  void Beep() override;
  std::vector<Rect> Monitors() override;
  std::optional<Point> PointerPosition() override;
  void WatchAlso(int fd, Readable readable) override;
  bool Locks() const override;
  void Unlock() override;

  // How many outputs carry a surface of ours now.
  std::size_t Outputs() const;
  // Full screen, not locked.
  bool FullScreen() const;

 private:
  struct State;
  explicit WaylandBackend(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace drune::platform

// The saver as the session's lock on a Wayland compositor (ext-session-lock-v1).
// While the session is locked the compositor shows only our surfaces, one on
// each output, and sends all input to them; if we die, it stays locked, and a
// later start may take the abandoned lock over.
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/display_names.h"

namespace drune::platform {

class WaylandBackend final : public Backend {
 public:
  enum class Refusal {
    NoDisplay,  // no compositor to connect to
    NoLock,     // the compositor cannot lock the session (no ext-session-lock-v1)
    Refused,    // it would not lock now (another locker holds the lock)
    Failed,     // anything else: no outputs, no shared memory, a lost connection
  };
  // Locks the session on the compositor `displays` names; null, the reason
  // and a one-line message when it cannot.
  static std::unique_ptr<WaylandBackend> Create(const DisplayNames& displays, Refusal& refusal,
                                                std::string& error);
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
  // The lock holds every input already; nothing to take.
  void GrabInput(bool) override {}
  // Wayland clients cannot move the pointer; the platform's cursor moves alone.
  void WarpCursor(int, int) override {}
  void Beep() override;
  std::vector<Rect> Monitors() override;
  std::optional<Point> PointerPosition() override;
  bool Locks() const override;
  void Unlock() override;

  // How many outputs carry a lock surface now.
  std::size_t Outputs() const;

 private:
  struct State;
  friend class LockOutput;
  explicit WaylandBackend(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace drune::platform

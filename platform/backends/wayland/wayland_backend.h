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
// SIGTERM, SIGINT and SIGHUP end the run (the host then dies of the signal): without a password
// the lock is let go first, with one it stays, as if the saver had died.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/backend.h"

namespace drune::platform {

struct WaylandOptions {
  // Whether password protection is on now, asked when an ending signal comes:
  // then the session stays locked. None: never.
  std::function<bool()> protectedNow = nullptr;
};

class WaylandBackend final : public Backend {
 public:
  enum class Refusal {
    NoDisplay,  // no compositor to connect to
    NoLock,     // the compositor cannot lock the session (no ext-session-lock-v1)
    Refused,    // it would not lock now (another locker holds the lock)
    Failed,     // anything else: no outputs, no shared memory, a lost connection
  };
  // Locks the session; null, the reason and a one-line message when it cannot.
  static std::unique_ptr<WaylandBackend> Create(const WaylandOptions& options, Refusal& refusal,
                                                std::string& error);
  ~WaylandBackend() override;  // lets the lock go, unless it must stay
  WaylandBackend(const WaylandBackend&) = delete;
  WaylandBackend& operator=(const WaylandBackend&) = delete;

  int ScreenWidth() const override;
  int ScreenHeight() const override;
  std::uint32_t Now() const override;
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  void Present(const Surface& screen, std::span<const Rect> changed) override;
  std::optional<PixelRows> Framebuffer() override;
  void Resize(int width, int height) override;
  void BeginDraw() override;
  void Overwrites(std::span<const Rect> rects) override;
  bool PresentDue() override;
  std::uint64_t Presents() const override;
  void ShowCursor(bool shown) override;
  // The lock holds every input already; nothing to take.
  void GrabInput(bool) override {}
  // Wayland clients cannot move the pointer; the platform's cursor moves alone.
  void WarpCursor(int, int) override {}
  void Beep() override;
  std::vector<Rect> Monitors() override;
  std::optional<Point> PointerPosition() override;

  // How many outputs carry a lock surface now.
  std::size_t Outputs() const;

 private:
  struct State;
  friend class LockOutput;
  explicit WaylandBackend(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace drune::platform

// The session lock (ext-session-lock-v1) and each output's lock surface.
//
// Once asked for, the lock is the compositor's: it shows only our surfaces
// and sends them all input until we unlock, and keeps the session locked if
// we go without unlocking, as after a crash. So nothing here ever unlocks by
// itself: Unlock() does, and every other end leaves the lock to the
// compositor. `finished` before `locked` is a refusal (another locker holds
// it); after, the compositor ended the lock itself.
#pragma once

#include <cstdint>

#include "ext-session-lock-v1-client-protocol.h"

struct wl_callback;
struct wl_compositor;
struct wl_output;
struct wl_surface;

namespace drune::platform {

class WaylandConnection;

// An output's surface while locked; its configure gives its size.
struct LockSurface {
  LockSurface() = default;
  ~LockSurface();
  LockSurface(const LockSurface&) = delete;
  LockSurface& operator=(const LockSurface&) = delete;
  // The frame callback came (or is given up).
  void EndFrame();

  wl_surface* surface = nullptr;
  ext_session_lock_surface_v1* role = nullptr;
  wl_callback* frame = nullptr;  // the frame callback awaited
  std::uint32_t frameAsked = 0;  // when it was asked for
  bool shown = false;            // a frame callback came: the output shows a frame of ours
  std::int32_t width = 0;  // logical, 0 until configured
  std::int32_t height = 0;
  std::uint32_t configureSerial = 0;
  bool ackPending = false;
  bool* changed = nullptr;  // set when a configure brings a new size
};

class SessionLock {
 public:
  explicit SessionLock(WaylandConnection& connection) : connection_(connection) {}
  // Leaves a lock still held to the compositor (see Leave).
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Asks the compositor to lock the session; `locked` or `finished` follows.
  void Request(ext_session_lock_manager_v1* manager);
  bool Requested() const { return lock_ != nullptr; }
  bool Locked() const { return locked_; }
  bool Finished() const { return finished_; }
  // The session is locked by us, as far as we know: asked for, not ended.
  bool Holds() const { return lock_ != nullptr && !finished_; }

  // Gives `output` its lock surface (every output needs one while locked).
  void Cover(LockSurface& surface, wl_compositor* compositor, wl_output* output);
  // Acknowledges a configure of `surface`: call with the first buffer of its size.
  void Acknowledge(LockSurface& surface);

  // Unlocks the session, once the saver was let go.
  void Unlock();
  // Leaves the lock to the compositor: the connection ends first, so that
  // nothing destroyed afterwards reaches it, and the session stays locked.
  void Leave();

 private:
  WaylandConnection& connection_;
  ext_session_lock_v1* lock_ = nullptr;
  bool locked_ = false;
  bool finished_ = false;
};

}  // namespace drune::platform

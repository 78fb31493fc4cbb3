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
#include "backends/wayland/output_surface.h"

struct wl_compositor;
struct wl_output;

namespace drune::platform {

class WaylandConnection;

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
  void Cover(OutputSurface& surface, wl_compositor* compositor, wl_output* output);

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

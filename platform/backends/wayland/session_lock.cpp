/*
 * Takes the session lock, gives outputs their lock surfaces, and ends the lock in one of three
 * ways. The listener in Request sets the flags that Unlock and the destructor read to choose the
 * ending: a locked one may be unlocked, a finished one is merely destroyed, and one still held is
 * left behind by Leave. Request must come before Cover, which makes its surfaces from the lock
 * object.
 */
#include "backends/wayland/session_lock.h"

#include <wayland-client.h>

#include "backends/wayland/connection.h"

namespace drune::platform {

SessionLock::~SessionLock() {
  if (lock_ == nullptr) return;
  if (finished_) {
    ext_session_lock_v1_destroy(lock_);  // refused, or ended by the compositor
    connection_.Roundtrip();
  } else {
    Leave();
  }
}

void SessionLock::Request(ext_session_lock_manager_v1* manager) {
  static const ext_session_lock_v1_listener kLock = {
      [](void* d, ext_session_lock_v1*) { static_cast<SessionLock*>(d)->locked_ = true; },
      [](void* d, ext_session_lock_v1*) { static_cast<SessionLock*>(d)->finished_ = true; },
  };
  lock_ = ext_session_lock_manager_v1_lock(manager);
  ext_session_lock_v1_add_listener(lock_, &kLock, this);
}

void SessionLock::Cover(OutputSurface& s, wl_compositor* compositor, wl_output* output) {
  static const ext_session_lock_surface_v1_listener kLockSurface = {
      [](void* d, ext_session_lock_surface_v1*, std::uint32_t serial, std::uint32_t w,
         std::uint32_t h) {
        auto& out = *static_cast<OutputSurface*>(d);
        out.configureSerial = serial;
        out.Configure(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
      },
  };
  s.surface = wl_compositor_create_surface(compositor);
  s.role = ext_session_lock_v1_get_lock_surface(lock_, s.surface, output);
  ext_session_lock_surface_v1_add_listener(s.role, &kLockSurface, &s);
}

void SessionLock::Unlock() {
  // The protocol makes it an error to unlock before `locked` has arrived, so having asked for the
  // lock is not enough.
  if (!Holds() || !locked_) return;
  ext_session_lock_v1_unlock_and_destroy(lock_);
  lock_ = nullptr;
  connection_.Roundtrip();
}

void SessionLock::Leave() {
  if (lock_ == nullptr) return;
  connection_.Shutdown();
  // Frees the client's proxy only; unlike the generated destroy calls, this sends the compositor
  // no request.
  wl_proxy_destroy(reinterpret_cast<wl_proxy*>(lock_));
  lock_ = nullptr;
}

}  // namespace drune::platform

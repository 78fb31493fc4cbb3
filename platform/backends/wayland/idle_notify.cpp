/*
 * Asks the compositor to tell when the seat has been without input for a given time. Connect binds
 * the seat and the notifier from the registry's announcements, Watch replaces the one
 * notification, and its two events switch `idle_`, which Idle reads. Events are handled only
 * inside Dispatch and Flush, so `idle_` changes there and in Stop, which Watch calls as well.
 */
#include "backends/wayland/idle_notify.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "backends/wayland/connection.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "ext-session-lock-v1-client-protocol.h"

namespace drune::platform {

std::unique_ptr<IdleNotify> IdleNotify::Connect(const DisplayNames& displays, Refusal& refusal,
                                                std::string& error) {
  // The constructor is private, which make_unique cannot reach.
  std::unique_ptr<IdleNotify> n(new IdleNotify());
  n->connection_ = WaylandConnection::Connect(displays.wayland, displays.runtimeDir, error);
  if (!n->connection_) {
    refusal = Refusal::NoDisplay;
    return nullptr;
  }
  n->display_ = n->connection_->display();
  // Static because libwayland keeps the pointer to the listener and does not copy it.
  static const wl_registry_listener listener = {
      .global = &IdleNotify::Global,
      .global_remove = &IdleNotify::GlobalRemove,
  };
  n->registry_ = wl_display_get_registry(n->display_);
  wl_registry_add_listener(n->registry_, &listener, n.get());
  // The round trip runs Global for each interface announced so far; only after it does a null
  // notifier or seat mean that there is none.
  if (!n->connection_->Roundtrip()) {
    refusal = Refusal::NoDisplay;
    error = "lost the connection to the Wayland display";
    return nullptr;
  }
  if (n->notifier_ == nullptr) {
    refusal = Refusal::NoNotifier;
    error = "this compositor offers no idle notification (ext-idle-notify-v1)";
    return nullptr;
  }
  if (n->seat_ == nullptr) {
    refusal = Refusal::NoSeat;
    error = "the Wayland compositor has no seat";
    return nullptr;
  }
  return n;
}

IdleNotify::~IdleNotify() {
  // Without a display, Connect failed at its first step and nothing was made. Otherwise the
  // objects go before `connection_`, a member that outlives this body.
  if (display_ == nullptr) return;
  Stop();
  if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
  if (seat_ != nullptr) {
    // The release request exists from version 5 on; for an older seat only the client's proxy is
    // destroyed.
    if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) {
      wl_seat_release(seat_);
    } else {
      wl_seat_destroy(seat_);
    }
  }
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_flush(display_);
}

void IdleNotify::Global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version) {
  auto* self = static_cast<IdleNotify*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    // The first seat: a desktop has one, and its input is the user's.
    if (self->seat_ == nullptr) {
      // Binds version 5 or 1 and nothing between: a seat offered at 7 is bound at 5 and one at 4
      // at 1, which decides how the destructor lets it go.
      self->seat_ = static_cast<wl_seat*>(
          wl_registry_bind(registry, name, &wl_seat_interface, version >= 5 ? 5 : 1));
    }
  } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    if (self->notifier_ == nullptr) {
      self->notifier_ = static_cast<ext_idle_notifier_v1*>(
          wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    }
  } else if (std::strcmp(interface, ext_session_lock_manager_v1_interface.name) == 0) {
    // The lock manager is only noted, not bound; this connection never locks.
    self->canLock_ = true;
  }
}

void IdleNotify::GlobalRemove(void*, wl_registry*, std::uint32_t) {
  // A seat that goes leaves its notifications inert; the watch then waits on.
}

void IdleNotify::Idled(void* data, ext_idle_notification_v1*) {
  static_cast<IdleNotify*>(data)->idle_ = true;
}

void IdleNotify::Resumed(void* data, ext_idle_notification_v1*) {
  static_cast<IdleNotify*>(data)->idle_ = false;
}

void IdleNotify::Watch(std::uint32_t timeoutMs) {
  // Drops the old notification and its idle state, so Idle is false until the new timeout has run
  // out: with 300000, at least five minutes from here.
  Stop();
  static const ext_idle_notification_v1_listener listener = {
      .idled = &IdleNotify::Idled,
      .resumed = &IdleNotify::Resumed,
  };
  notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, timeoutMs, seat_);
  ext_idle_notification_v1_add_listener(notification_, &listener, this);
}

void IdleNotify::Stop() {
  if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
  notification_ = nullptr;
  // A destroyed notification sends no resumed event, so the flag has to be cleared by hand.
  idle_ = false;
}

int IdleNotify::Fd() const { return connection_->Fd(); }

bool IdleNotify::Dispatch() { return connection_->Dispatch(); }

bool IdleNotify::Flush() {
  // Events already read into the queue do not make the descriptor readable again; without this a
  // poll could sleep on them.
  if (wl_display_dispatch_pending(display_) < 0) return false;
  // A full socket (EAGAIN) keeps the rest for the next flush.
  return wl_display_flush(display_) >= 0 || errno == EAGAIN;
}

}  // namespace drune::platform

// The compositor's word on idle time (ext-idle-notify-v1), for the idle watch:
// a connection of its own, the first seat, and at most one notification at a
// time. A notification counts from the moment it is made, so a new one means
// a whole timeout of no input from now on.
//
// Single-threaded: poll Fd() for reading, then Dispatch(); Flush() before
// each poll sends what Watch() and Stop() asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/display_names.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;

namespace drune::platform {

class WaylandConnection;

class IdleNotify {
 public:
  enum class Refusal {
    NoDisplay,   // no compositor to connect to
    NoNotifier,  // it offers no ext_idle_notifier_v1 (sway 1.7, GNOME)
    NoSeat,      // it has no seat whose input could count
  };
  // Connects to the compositor `displays` names; null, the reason and a
  // one-line message when it cannot.
  static std::unique_ptr<IdleNotify> Connect(const DisplayNames& displays, Refusal& refusal,
                                             std::string& error);
  ~IdleNotify();
  IdleNotify(const IdleNotify&) = delete;
  IdleNotify& operator=(const IdleNotify&) = delete;

  // Whether the compositor can lock the session (ext-session-lock-v1), as
  // the saver's Wayland backend needs.
  bool CanLock() const { return canLock_; }

  // A new notification after `timeoutMs` of no input from now; the one
  // before it, if any, goes.
  void Watch(std::uint32_t timeoutMs);
  // No notification at all.
  void Stop();
  // The notification's seat has had no input for its timeout (and none since).
  bool Idle() const { return idle_; }

  int Fd() const;
  // Reads and handles what came (call when Fd() is readable); false once the
  // connection is lost.
  bool Dispatch();
  // Sends the requests made so far; false once the connection is lost.
  bool Flush();

 private:
  IdleNotify() = default;
  std::unique_ptr<WaylandConnection> connection_;  // destroyed last: disconnects
  static void Global(void* data, wl_registry* registry, std::uint32_t name,
                     const char* interface, std::uint32_t version);
  static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void Idled(void* data, ext_idle_notification_v1* notification);
  static void Resumed(void* data, ext_idle_notification_v1* notification);

  wl_display* display_ = nullptr;  // the connection's
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* notifier_ = nullptr;
  ext_idle_notification_v1* notification_ = nullptr;
  bool canLock_ = false;
  bool idle_ = false;
};

}  // namespace drune::platform

// GNOME's word on idle time (org.gnome.Mutter.IdleMonitor on the session
// bus), for the idle watch where the compositor has no ext-idle-notify: an
// idle watch that fires once the session has had no input for its timeout,
// and a user-active watch that fires at the next input.
//
// Single-threaded: poll Poll() with PollTimeoutMs(), then Dispatch(), then
// take the events with Next(). Watches are asked for at once and in place
// once their answer came in a Dispatch().
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "session/bus.h"

namespace drune::platform {

struct MutterIdleEvent {
  enum class Kind {
    Idle,     // no input for the idle watch's timeout
    Active,   // input after WatchActive()
    Refused,  // a call of ours failed; `error` is its one line
    Gone,     // the IdleMonitor left the bus (the compositor ended): no watch fires again
  };
  Kind kind;
  std::string error;
};

class MutterIdleMonitor : public BusClient<MutterIdleEvent> {
 public:
  using Event = MutterIdleEvent;

  // Null and one line when there is no session bus or no IdleMonitor on it.
  static std::unique_ptr<MutterIdleMonitor> Connect(std::string& error);
  ~MutterIdleMonitor() = default;  // mutter drops the watches of a client that leaves

  // An idle watch of `timeout` from now on (it fires again after each input
  // once the timeout passes anew); the one before it goes.
  void WatchIdle(std::chrono::milliseconds timeout);
  // One Active at the next input.
  void WatchActive();
  // No watch at all.
  void Stop();
  // The idle watch is in place (its answer came).
  bool WatchingIdle() const { return idle_.id != 0; }

 private:
  // A watch: its id once mutter answered, and which request it answers, so
  // that the answer to one replaced meanwhile removes it at once.
  struct Watch {
    std::uint32_t id = 0;
    std::uint64_t asked = 0;
  };
  explicit MutterIdleMonitor(std::unique_ptr<Bus> bus);
  void Add(Watch& watch, const char* member, const char* types, std::uint64_t intervalMs);
  void Remove(Watch& watch);
  void RemoveId(std::uint32_t id);
  void Fired(std::uint32_t id);
  void Refused(const std::string& error);  // named as the IdleMonitor

  BusSlot fired_, owner_;
  Watch idle_, active_;
  std::uint64_t requests_ = 0;
};

}  // namespace drune::platform

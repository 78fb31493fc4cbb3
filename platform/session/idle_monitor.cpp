/*
 * Asks mutter for idle and user-active watches and turns its WatchFired signals into queued
 * events. Connect() subscribes to the signals before a watch can be requested, so no firing is
 * missed for want of a match. Add() sends a request and stores the id from the answer, and Fired()
 * compares incoming ids with the stored ones. Since answers come later, each request has a number
 * that tells whether its answer is still wanted.
 */
#include "session/idle_monitor.h"

namespace drune::platform {

namespace {

constexpr const char* kName = "org.gnome.Mutter.IdleMonitor";
constexpr BusObject kCore{kName, "/org/gnome/Mutter/IdleMonitor/Core", kName};

}  // namespace

MutterIdleMonitor::MutterIdleMonitor(std::unique_ptr<Bus> bus) : BusClient(std::move(bus), kName) {}

std::unique_ptr<MutterIdleMonitor> MutterIdleMonitor::Connect(std::string& error) {
  std::unique_ptr<Bus> bus = Bus::OpenUser(error);
  if (!bus) {
    error = std::string(kName) + ": " + error;
    return nullptr;
  }
  const std::optional<bool> has = bus->NameHasOwner(kName, error);
  if (!has || !*has) {
    error = std::string(kName) + (has ? " is not on the session bus" : ": " + error);
    return nullptr;
  }
  std::unique_ptr<MutterIdleMonitor> monitor(new MutterIdleMonitor(std::move(bus)));
  // The raw pointer stays good because the object is on the heap: moving the unique_ptr to the
  // caller does not move the monitor.
  monitor->fired_ = monitor->bus_->OnSignal(kCore, "WatchFired", [m = monitor.get()](BusMessage& s) {
    std::uint32_t id = 0;
    std::string bad;
    if (s.Read(bad, "u", &id)) m->Fired(id);
  }, error);
  if (monitor->fired_) {
    monitor->owner_ = monitor->bus_->OnNameLost(
        kName, [m = monitor.get()](const char*) { m->Push({Event::Kind::Gone, {}}); }, error);
  }
  if (!monitor->fired_ || !monitor->owner_) {
    error = monitor->Line(error);
    return nullptr;
  }
  return monitor;
}

void MutterIdleMonitor::WatchIdle(std::chrono::milliseconds timeout) {
  Remove(idle_);
  // The interval is at least 1 ms: timeouts of 0 or -5 ms are both sent as 1.
  Add(idle_, "AddIdleWatch", "t", static_cast<std::uint64_t>(timeout.count() < 1 ? 1 : timeout.count()));
}

void MutterIdleMonitor::WatchActive() {
  Remove(active_);
  // With no types, Append() adds no arguments, so the 0 is not sent.
  Add(active_, "AddUserActiveWatch", nullptr, 0);
}

void MutterIdleMonitor::Stop() {
  Remove(idle_);
  Remove(active_);
}

void MutterIdleMonitor::Add(Watch& watch, const char* member, const char* types,
                            std::uint64_t intervalMs) {
  // Counts from 1, so the 0 in a cleared Watch matches no request.
  const std::uint64_t asked = ++requests_;
  watch = Watch{0, asked};
  Watch* target = &watch;
  std::string error;
  const bool sent = bus_->CallAsync(
      kCore, member,
      [this, target, asked](BusMessage& reply, const std::string& e) {
        std::uint32_t id = 0;
        std::string bad;
        if (!reply || !reply.Read(bad, "u", &id)) {
          Refused(reply ? bad : e);
          return;
        }
        if (target->asked == asked)
          target->id = id;
        else
          RemoveId(id);  // replaced or stopped before it came
      },
      nullptr, error, types, intervalMs);
  if (!sent) Refused(error);
}

void MutterIdleMonitor::Remove(Watch& watch) {
  // An id of 0 means no answer has come yet; the handler in Add() then removes the watch when its
  // id arrives.
  if (watch.id != 0) RemoveId(watch.id);
  watch = Watch{};  // an answer still to come no longer matches
}

void MutterIdleMonitor::RemoveId(std::uint32_t id) {
  std::string error;
  const bool sent = bus_->CallAsync(
      kCore, "RemoveWatch",
      [this](BusMessage& reply, const std::string& e) {
        if (!reply) Refused(e);
      },
      nullptr, error, "u", id);
  if (!sent) Refused(error);
}

void MutterIdleMonitor::Fired(std::uint32_t id) {
  // 0 must not get through, as it would equal the id of a watch not yet in place.
  if (id == 0) return;
  if (id == idle_.id) {
    Push({Event::Kind::Idle, {}});
  } else if (id == active_.id) {
    // Cleared so that a later Remove() does not ask mutter to drop an id that is gone. The idle
    // watch keeps its id, since it can fire again.
    active_ = Watch{};  // mutter removes a user-active watch once it fires
    Push({Event::Kind::Active, {}});
  }
}

void MutterIdleMonitor::Refused(const std::string& error) {
  Push({Event::Kind::Refused, Line(error)});
}

}  // namespace drune::platform

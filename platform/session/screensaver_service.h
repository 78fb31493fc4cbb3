// org.freedesktop.ScreenSaver on the session bus, so that browsers and video
// players can hold the saver off: Inhibit, UnInhibit, SimulateUserActivity,
// GetActive, GetActiveTime, GetSessionIdleTime (and the ActiveChanged
// signal), on /org/freedesktop/ScreenSaver and /ScreenSaver. The name is
// taken only where no one owns it, and never from an owner.
//
// An inhibitor belongs to the client that asked for it: only that client's
// UnInhibit releases it, and it goes when that client leaves the bus.
//
// Single-threaded: poll Poll() with PollTimeoutMs(), then Dispatch(), then
// take the events with Next().
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/bus.h"

namespace drune::platform {

struct ScreenSaverEvent {
  enum class Kind {
    Inhibited,    // the first inhibitor came: the saver is held off
    Uninhibited,  // the last one went
    Activity,     // SimulateUserActivity: count it as input
  };
  Kind kind;
  std::chrono::steady_clock::time_point at;
};

class ScreenSaverService : public BusClient<ScreenSaverEvent> {
 public:
  using Event = ScreenSaverEvent;
  using Clock = std::chrono::steady_clock;
  static constexpr const char* kName = "org.freedesktop.ScreenSaver";
  // More at once are refused (a client asking in a loop).
  static constexpr std::size_t kMaxInhibitors = 4096;

  struct Inhibitor {
    std::uint32_t cookie;
    std::string client;  // its unique bus name
    std::string application;
    std::string reason;
  };

  // The session's idle time, asked at each GetSessionIdleTime.
  using IdleTime = std::function<std::chrono::milliseconds()>;

  // Serves the name on the session bus; null and one line when there is no
  // session bus, or another program owns the name (which is left to it).
  static std::unique_ptr<ScreenSaverService> Start(IdleTime idleTime, std::string& error);
  ~ScreenSaverService() = default;

  // Whether the saver runs, and since when (GetActive, GetActiveTime);
  // clients hear ActiveChanged when it changes.
  void SetActive(bool active, Clock::time_point since = Clock::now());

  bool Inhibited() const { return !inhibitors_.empty(); }
  const std::vector<Inhibitor>& Inhibitors() const { return inhibitors_; }

 private:
  ScreenSaverService(std::unique_ptr<Bus> bus, IdleTime idleTime)
      : BusClient(std::move(bus), kName), idleTime_(std::move(idleTime)) {}
  bool Serve(std::string& error);
  std::uint32_t NewCookie();
  void Drop(const std::string& client);

  static int Inhibit(sd_bus_message* m, void* self, sd_bus_error* error);
  static int UnInhibit(sd_bus_message* m, void* self, sd_bus_error* error);
  static int SimulateUserActivity(sd_bus_message* m, void* self, sd_bus_error* error);
  static int GetActive(sd_bus_message* m, void* self, sd_bus_error* error);
  static int GetActiveTime(sd_bus_message* m, void* self, sd_bus_error* error);
  static int GetSessionIdleTime(sd_bus_message* m, void* self, sd_bus_error* error);

  IdleTime idleTime_;
  BusSlot objects_[2];
  BusSlot owners_;  // NameOwnerChanged: clients that leave
  std::vector<Inhibitor> inhibitors_;
  std::uint32_t lastCookie_ = 0;
  bool active_ = false;
  Clock::time_point activeSince_{};
};

}  // namespace drune::platform

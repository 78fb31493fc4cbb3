// Private D-Bus buses for tests: a dbus-daemon of its own as the system bus
// (a policy that allows everything) or as a session bus, and python3-dbusmock
// serving a mock on one. While a PrivateBus lives, this process's
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS names it, so code under
// test and the children started meanwhile find it.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/bus.h"
#include "support/xvfb.h"

namespace drune::testing {

// An environment variable set while this lives, then given its old value.
class EnvOverride {
 public:
  EnvOverride(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvOverride() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class PrivateBus {
 public:
  enum class Kind { System, Session };
  explicit PrivateBus(Kind kind);
  ~PrivateBus();  // stops the daemon and gives the variable its old value
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool Running() const { return daemon_ && daemon_->Started() && failure_.empty(); }
  const std::string& Failure() const { return failure_; }
  const std::string& Address() const { return address_; }
  // Ends the daemon, as a bus that goes away under its clients.
  void Stop() { daemon_.reset(); }
  // A client of this bus; null (and a failed check) when it cannot connect.
  std::unique_ptr<platform::Bus> Connect() const;

 private:
  Kind kind_;
  TempDir dir_;
  std::unique_ptr<Child> daemon_;
  std::string address_;
  std::string failure_;
  std::optional<EnvOverride> variable_;
};

// `python3 -m dbusmock ARGS` on `bus`, up once it owns `name`.
class DbusMock {
 public:
  DbusMock(const PrivateBus& bus, const std::string& name, const std::vector<std::string>& args);
  bool Running() const { return failure_.empty(); }
  const std::string& Failure() const { return failure_; }

 private:
  TempDir dir_;
  std::unique_ptr<Child> mock_;
  std::string failure_;
};

// What the bus objects' errors must be: one line, not empty.
inline bool OneLine(const std::string& s) { return !s.empty() && s.find('\n') == std::string::npos; }

// Dispatches each party (a Bus, or an object over one: Poll(),
// PollTimeoutMs(), Dispatch()) as its descriptor says, until `done` holds or
// `timeout` passes; whether it holds.
template <typename... Parties>
bool DispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                   Parties&... parties) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::string lost;  // a test of a lost bus asks Dispatch() itself
    (parties.Dispatch(lost), ...);
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int wait = static_cast<int>(std::min<long long>(left.count(), 50));
    for (int t : {parties.PollTimeoutMs()...})
      if (t >= 0 && t < wait) wait = t;
    pollfd fds[] = {parties.Poll()...};
    poll(fds, sizeof...(parties), wait);
  }
}

// The calls a dbusmock object recorded of `method`: each call's arguments,
// with those of type b, u, t, s and o as text ("true", "42", "c1").
std::vector<std::vector<std::string>> MockCalls(platform::Bus& client, const char* service,
                                                const char* path, const char* method);

}  // namespace drune::testing

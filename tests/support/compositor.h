// What the GNOME and KDE fixtures share: a private runtime directory, the
// compositor's process and its log, a private session bus (and, for a
// desktop session, a system bus with logind's mock), the fixture's own
// connection to the session bus, and the environment their clients get.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/dbus.h"
#include "support/process.h"

namespace drune::testing {

class Compositor {
 public:
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  bool Running();
  const std::string& Failure() const { return failure_; }  // why it did not start
  const std::filesystem::path& RuntimeDir() const { return dir_; }
  const std::string& Socket() const { return socket_; }  // wayland-0 in RuntimeDir()

  // What a client gets: WAYLAND_DISPLAY, XDG_RUNTIME_DIR, the buses,
  // XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP and DISPLAY set empty, so
  // that nothing reaches the test's own display or buses by mistake.
  std::vector<std::string> Environment() const;

  DBusDaemon& SessionBus() { return *session_; }
  DBusConnection& Bus() { return *bus_; }            // this fixture's connection to the session bus
  DBusDaemon* SystemBus() { return system_.get(); }  // nullptr without a desktop session
  LogindMock* Logind() { return logind_.get(); }

  std::string Log() const;  // the compositor's standard output and error so far

 protected:
  // `name` starts every failure; `desktop` is XDG_CURRENT_DESKTOP.
  Compositor(std::string name, std::string desktop);
  ~Compositor();  // removes the directory (derived fixtures end their processes first)

  bool Fail(const std::string& why);
  // /tmp/drune-PREFIX-XXXXXX (0700), for a compositor run as uid:gid.
  bool MakeRuntimeDir(const std::string& prefix, uid_t uid, gid_t gid);
  // The session bus and this fixture's connection to it.
  bool StartSessionBus();
  // A system bus with logind's mock, whose session `id` of this user is the
  // one GetSessionByPID gives.
  bool StartLogind(const std::string& id, uid_t uid, const std::string& user);
  bool StartCompositor(const std::vector<std::string>& args, const std::vector<std::string>& env);
  // Waits until `missing` has nothing to name; Fail()s saying what it named
  // last, or that the compositor ended.
  bool WaitUntilUp(const std::function<std::string()>& missing, Millis timeout);

  std::string name_, desktop_;
  std::filesystem::path dir_;
  std::string socket_ = "wayland-0";
  std::vector<std::string> clientEnv_;  // more for the clients, set by the fixture
  std::string failure_;
  // Declared in the order they start; they end the other way round.
  std::unique_ptr<DBusDaemon> session_, system_;
  std::unique_ptr<DBusConnection> bus_;
  std::unique_ptr<LogindMock> logind_;
  Server compositor_;
};

}  // namespace drune::testing

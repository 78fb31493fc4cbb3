// Private D-Bus buses for the tests: a message bus of their own (a session or
// a system bus), a client connection that takes and gives values in GVariant's
// text form (as `gdbus call` does), and python3-dbusmock servers on a bus,
// among them logind's. A PrivateBus also names itself in this process's
// environment, for code under test here, which reaches it through the session
// layer's own client.
//
// Nothing here reaches the machine's own buses: every client is given the
// private bus's address.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/bus.h"
#include "support/process.h"

struct _GDBusConnection;
struct _GMainContext;
struct _GVariant;

namespace drune::testing {

using Millis = std::chrono::milliseconds;

enum class BusKind { Session, System };

// dbus-daemon in a directory of its own (open to every user, so that a
// compositor run as another user reaches it): every user may connect, own any
// name, and send and receive every kind of message. No service is activated:
// a call to a name nobody owns fails at once.
class DBusDaemon {
 public:
  explicit DBusDaemon(BusKind kind);
  ~DBusDaemon();  // ends the daemon, removes its directory
  DBusDaemon(const DBusDaemon&) = delete;
  DBusDaemon& operator=(const DBusDaemon&) = delete;

  bool Running();
  const std::string& Failure() const { return failure_; }  // why it did not start
  BusKind Type() const { return kind_; }
  const std::string& Address() const { return address_; }  // unix:path=...,guid=...
  // DBUS_SESSION_BUS_ADDRESS=... or DBUS_SYSTEM_BUS_ADDRESS=..., for clients.
  std::string EnvironmentEntry() const;
  const std::filesystem::path& Dir() const { return dir_; }  // the mocks' logs go here too
  std::string Log() const;
  // Ends the daemon, as a bus that goes away under its clients.
  void Stop() { daemon_.End(); }

 private:
  bool Fail(const std::string& why);

  BusKind kind_;
  std::filesystem::path dir_;
  std::string address_;
  Server daemon_;
  std::string failure_;
};

// A value of a reply, a property or a signal (a GVariant), shared.
class DBusValue {
 public:
  DBusValue() = default;
  explicit DBusValue(_GVariant* adopted);  // takes the reference (sinks a floating one)

  bool Empty() const { return !value_; }
  // GVariant's text without type annotations: ('/org/x',)  [<true>]  'a'  true
  std::string Text() const;
  std::string Type() const;  // its signature: (o)  as  b
  // A container's children; a variant's child is its value.
  std::size_t Size() const;
  DBusValue operator[](std::size_t i) const;
  // Leaf values (a variant is looked through); a value of another type gives
  // the fallback.
  std::string String() const;  // s, o, g
  bool Bool() const;
  std::int64_t Int() const;  // any integer type
  double Double() const;

  _GVariant* Raw() const { return value_.get(); }

 private:
  std::shared_ptr<_GVariant> value_;
};

// A bus name and an object path on it.
struct DBusObject {
  std::string name;
  std::string path;
};

// A signal as it arrived.
struct DBusSignal {
  std::string sender, path, interface, member;
  DBusValue args;
};

// One private connection to a bus (GDBus). Whatever a service ties to its
// caller's connection (a remote-desktop session, an owned name) lives as
// long as this object.
class DBusConnection {
 public:
  explicit DBusConnection(const std::string& address);
  ~DBusConnection();
  DBusConnection(const DBusConnection&) = delete;
  DBusConnection& operator=(const DBusConnection&) = delete;

  bool Connected() const { return connection_ != nullptr; }
  // Why the connection or the last call that failed did: the D-Bus error's
  // name and message.
  const std::string& Error() const { return error_; }
  std::string UniqueName() const;

  // interface.Method ("org.freedesktop.DBus.Mock.AddSession") of the object,
  // with its arguments as GVariant text ("('c1', 'seat0', uint32 0, 'root',
  // true)"); `type` ("(ssusb)") types the text instead of annotations. The
  // reply's tuple, or Empty() with Error() set.
  DBusValue Call(const DBusObject& object, const std::string& method,
                 const std::string& args = "()", const std::string& type = "",
                 Millis timeout = Millis(10000));
  // org.freedesktop.DBus.Properties: the property's value (unboxed), or
  // Empty(); Set takes the value as GVariant text ("false", "'43.0'").
  DBusValue Get(const DBusObject& object, const std::string& interface,
                const std::string& property);
  bool Set(const DBusObject& object, const std::string& interface, const std::string& property,
           const std::string& value);

  // The name for this connection alone (RequestName, not queued): true once it
  // is the primary owner.
  bool OwnName(const std::string& name);
  bool HasOwner(const std::string& name);
  bool WaitForOwner(const std::string& name, Millis timeout);

  // Signals of interface.Member ("org.freedesktop.login1.Session.Lock"), on
  // `path` or on any path, are kept from here on.
  void Watch(const std::string& member, const std::string& path = "");
  // The first kept signal of this interface.Member not yet taken (on any path
  // it is watched on); nullopt when none comes within the timeout.
  std::optional<DBusSignal> NextSignal(const std::string& member, Millis timeout);

 private:
  static void OnSignal(_GDBusConnection*, const char* sender, const char* path,
                       const char* interface, const char* member, _GVariant* args, void* self);
  void Dispatch();

  _GDBusConnection* connection_ = nullptr;
  _GMainContext* context_ = nullptr;  // where the watched signals arrive
  std::vector<unsigned> subscriptions_;
  std::deque<DBusSignal> signals_;
  std::string error_;
};

// A python3-dbusmock server on a private bus: one bus name with one main
// object, and dbusmock's Mock interface on each object to add methods and
// properties, read back the calls made and emit signals. Debian's own
// /usr/bin/python3 runs it (the one with python3-dbusmock and GObject).
//
// The Mock calls go through `gdbus call`, a process each: no D-Bus client
// lives in the test program for them (GDBus's thread would stay, and code
// under test that must start with one thread would see it).
class DBusMock {
 public:
  // `python3 -m dbusmock [--system] MOCK-ARGS...`, which serve `name` with its
  // main object at `path`: a template (`--template logind`), or a plain
  // object (`NAME PATH INTERFACE`).
  DBusMock(const DBusDaemon& bus, const std::string& name, const std::string& path,
           const std::vector<std::string>& mockArgs);
  virtual ~DBusMock();
  DBusMock(const DBusMock&) = delete;
  DBusMock& operator=(const DBusMock&) = delete;

  bool Running();
  const std::string& Failure() const { return failure_; }
  const std::string& Name() const { return name_; }
  const std::string& MainPath() const { return path_; }
  const std::string& Error() const { return error_; }  // why the last Mock call failed

  // Each on `path`, or on the main object when it is empty. `code` is Python:
  // the arguments are `args`, the result goes in `ret`.
  bool AddMethod(const std::string& interface, const std::string& method,
                 const std::string& inSignature, const std::string& outSignature,
                 const std::string& code, const std::string& path = "");
  bool AddProperty(const std::string& interface, const std::string& property,
                   const std::string& value, const std::string& path = "");  // GVariant text
  // The arguments of each call of `method` made so far, oldest first: booleans
  // as true or false, numbers in decimal, strings and paths as they are,
  // anything else as GVariant text.
  std::vector<std::vector<std::string>> Calls(const std::string& method,
                                              const std::string& path = "");
  // Waits until `method` has been called at least `count` times.
  bool WaitForCalls(const std::string& method, std::size_t count, Millis timeout,
                    const std::string& path = "");
  bool ClearCalls(const std::string& path = "");
  // `args` is the GVariant text of an array of variants ("[<true>]", "@av []").
  bool EmitSignal(const std::string& interface, const std::string& signal,
                  const std::string& signature, const std::string& args,
                  const std::string& path = "");

  std::string Log() const;  // what the mock printed

 private:
  DBusObject At(const std::string& path) const { return {name_, path.empty() ? path_ : path}; }

 protected:
  // As DBusConnection::Call, through gdbus.
  DBusValue Call(const DBusObject& object, const std::string& method,
                 const std::string& args = "()", const std::string& type = "");

 private:
  std::string name_, path_, address_;
  std::filesystem::path log_;
  Server process_;
  std::string failure_, error_;
};

// logind (python3-dbusmock's template) on a private system bus, with
// GetSessionByPID added: it answers with the session SetSessionForPids names.
class LogindMock : public DBusMock {
 public:
  explicit LogindMock(const DBusDaemon& systemBus);

  static std::string SessionPath(const std::string& id);  // /org/freedesktop/login1/session/ID
  // An active session on seat0 of this user; its path, or empty when the mock refused.
  std::string AddSession(const std::string& id, uid_t uid, const std::string& user);
  // GetSessionByPID answers with this session, for every pid.
  bool SetSessionForPids(const std::string& id);
};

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

// A private bus that this process's DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS names while it lives, so that code under test in
// this process and the children started meanwhile find it.
class PrivateBus : public DBusDaemon {
 public:
  using Kind = BusKind;
  explicit PrivateBus(Kind kind);
  // A client of this bus through the session layer; null (and the reason on
  // standard error) when it cannot connect.
  std::unique_ptr<platform::Bus> Connect() const;

 private:
  std::optional<EnvOverride> variable_;  // given its old value before the daemon ends
};

// Environment entries that leave a child without any bus, the machine's own
// included: both addresses name a socket that is not there.
inline std::vector<std::string> NoBuses() {
  return {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/drune-test-no-bus",
          "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/drune-test-no-bus"};
}

// What the bus objects' errors must be: one line, not empty.
inline bool OneLine(const std::string& s) {
  return !s.empty() && s.find('\n') == std::string::npos;
}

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

}  // namespace drune::testing

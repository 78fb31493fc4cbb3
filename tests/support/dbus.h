// Private D-Bus buses for the tests: a message bus of their own (a session or
// a system bus), a client connection that takes and gives values in GVariant's
// text form (as `gdbus call` does), and python3-dbusmock servers on a bus,
// among them logind's.
//
// Nothing here reaches the machine's own buses: every client is given the
// private bus's address.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  BusKind Kind() const { return kind_; }
  const std::string& Address() const { return address_; }  // unix:path=...,guid=...
  // DBUS_SESSION_BUS_ADDRESS=... or DBUS_SYSTEM_BUS_ADDRESS=..., for clients.
  std::string EnvironmentEntry() const;
  const std::filesystem::path& Dir() const { return dir_; }  // the mocks' logs go here too
  std::string Log() const;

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
  DBusConnection& Bus() { return *bus_; }  // the mock's client: Mock calls go through it

  // Each on `path`, or on the main object when it is empty. `code` is Python:
  // the arguments are `args`, the result goes in `ret`.
  bool AddMethod(const std::string& interface, const std::string& method,
                 const std::string& inSignature, const std::string& outSignature,
                 const std::string& code, const std::string& path = "");
  bool AddProperty(const std::string& interface, const std::string& property,
                   const std::string& value, const std::string& path = "");  // GVariant text
  // The arguments of each call of `method` made so far ("[<true>]"), oldest first.
  std::vector<std::string> Calls(const std::string& method, const std::string& path = "");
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

  std::string name_, path_;
  std::filesystem::path log_;
  Server process_;
  std::unique_ptr<DBusConnection> bus_;
  std::string failure_;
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

}  // namespace drune::testing

/*
 * Gives tests private D-Bus daemons, a client connection to them and mocked services on them. A
 * daemon is started from a configuration written to a temporary directory, and its address, read
 * from its log, is what connections and mocks are built on. Arguments are written as GVariant text
 * and parsed by one shared helper; replies come back as DBusValue, which answers with empty or
 * zero values when something is absent. Signals reach a connection's queue when its own main
 * context is run, while mocks are separate processes called through the gdbus tool. Failed calls
 * leave their reason in the caller's error text.
 */
#include "support/dbus.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "support/xvfb.h"

namespace drune::testing {

namespace fs = std::filesystem;

namespace {

// The failure texts below say 10 s in words, so they have to change with this value.
constexpr Millis kStartTimeout(10000);

// Debian's interpreter: the one python3-dbusmock and GObject's bindings are for
// (a python3 found first in PATH may be another one).
constexpr const char* kPython = "/usr/bin/python3";
// The mock offers its control methods, such as AddMethod and GetMethodCalls, under this interface
// on the mocked objects themselves.
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// The variable that names a bus of this kind to its clients.
const char* Variable(BusKind kind) {
  return kind == BusKind::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
}

// The policy lets any user connect, own any name and exchange every message type, so a mock can
// claim a system service's name on the private bus without a policy file of its own.
std::string BusConfig(BusKind kind, const fs::path& socket) {
  std::string policy;
  for (const char* type : {"method_call", "method_return", "error", "signal"})
    policy += std::string("    <allow send_type=\"") + type + "\"/>\n    <allow receive_type=\"" +
              type + "\"/>\n";
  return std::string(
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n  <type>") +
         (kind == BusKind::Session ? "session" : "system") +
         "</type>\n  <listen>unix:path=" + socket.string() +
         "</listen>\n  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n" +
         policy + "  </policy>\n</busconfig>\n";
}

// Splits "a.b.C" into "a.b" and "C".
std::pair<std::string, std::string> SplitMember(const std::string& dotted) {
  // The last dot separates the member, as interface names have dots themselves:
  // org.freedesktop.DBus.NameHasOwner gives org.freedesktop.DBus and NameHasOwner. Without a dot
  // the interface is empty.
  const std::size_t dot = dotted.rfind('.');
  if (dot == std::string::npos) return {"", dotted};
  return {dotted.substr(0, dot), dotted.substr(dot + 1)};
}

// Printing through GVariant adds the quotes and escapes quotes, backslashes and newlines in the
// text, so the result can be pasted into an argument tuple and parse back to the same string. The
// text must be valid UTF-8.
std::string Quoted(const std::string& text) {
  GVariant* value = g_variant_ref_sink(g_variant_new_string(text.c_str()));
  gchar* printed = g_variant_print(value, FALSE);
  std::string out = printed;
  g_free(printed);
  g_variant_unref(value);
  return out;
}

}  // namespace

// -- DBusDaemon --

DBusDaemon::DBusDaemon(BusKind kind) : kind_(kind) {
  char tmpl[] = "/tmp/drune-dbus-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    Fail("cannot make a directory for the bus");
    return;
  }
  dir_ = tmpl;
  // mkdtemp makes the directory 0700; a client running as another user must be able to reach the
  // socket inside.
  chmod(dir_.c_str(), 0755);
  const fs::path config = dir_ / "bus.conf", log = dir_ / "daemon.log";
  WriteFile(config, BusConfig(kind, dir_ / "bus"));
  daemon_ =
      Server({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"},
             CleanEnvironment({}), log.string());
  if (!daemon_.Started()) {
    Fail("cannot run dbus-daemon (is the dbus package installed?)");
    return;
  }
  // The address comes once it takes clients (after its own warnings, if any:
  // its standard output and error share the log).
  std::optional<int> ended;
  const bool up = WaitUntil(
      [&] {
        // Stops the wait at once when the daemon dies, instead of using up the whole timeout; the
        // result then counts as up, so ended is tested first.
        if ((ended = daemon_.Ended())) return true;
        std::istringstream lines(ReadFile(log));
        // A line that getline ends at end of file has no newline yet and may be half written, so
        // it is left for the next poll. Without the eof test, a cut address such as
        // unix:path=/tmp/dr could be taken as the whole one.
        for (std::string line; std::getline(lines, line) && !lines.eof();)
          if (line.rfind("unix:path=", 0) == 0) address_ = line;
        return !address_.empty();
      },
      kStartTimeout, Millis(5));
  if (ended)
    Fail("dbus-daemon exited at start with status " + std::to_string(*ended));
  else if (!up)
    Fail("dbus-daemon gave no address in 10 s");
}

DBusDaemon::~DBusDaemon() {
  daemon_.End();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool DBusDaemon::Fail(const std::string& why) {
  failure_ = WithLogTail(
      std::string(kind_ == BusKind::Session ? "session" : "system") + " bus: " + why, Log(), 400);
  // A failed bus gives no address, which DBusMock checks before it starts anything.
  address_.clear();
  return false;
}

bool DBusDaemon::Running() {
  if (!failure_.empty()) return false;
  // An exit noticed here becomes the stored failure, so later calls return false without asking
  // the process again.
  if (auto status = daemon_.Ended())
    return Fail("dbus-daemon exited with status " + std::to_string(*status));
  return true;
}

std::string DBusDaemon::EnvironmentEntry() const {
  return std::string(Variable(kind_)) + "=" + address_;
}

std::string DBusDaemon::Log() const { return dir_.empty() ? "" : ReadFile(dir_ / "daemon.log"); }

// -- DBusValue --

DBusValue::DBusValue(GVariant* adopted) {
  if (adopted != nullptr) value_.reset(g_variant_ref_sink(adopted), g_variant_unref);
}

std::string DBusValue::Text() const {
  if (!value_) return "";
  // FALSE leaves out type annotations: an unsigned 5 prints as 5, not as uint32 5.
  gchar* text = g_variant_print(value_.get(), FALSE);
  std::string out = text;
  g_free(text);
  return out;
}

std::string DBusValue::Type() const {
  return value_ ? g_variant_get_type_string(value_.get()) : "";
}

std::size_t DBusValue::Size() const {
  return value_ && g_variant_is_container(value_.get()) ? g_variant_n_children(value_.get()) : 0;
}

DBusValue DBusValue::operator[](std::size_t i) const {
  // An index out of range, or one into an empty value or a non-container, gives an empty value.
  // Chains such as reply[0][0] therefore need no check of their own after a failed call.
  if (i >= Size()) return {};
  return DBusValue(g_variant_get_child_value(value_.get(), i));
}

namespace {
GVariant* Unboxed(GVariant* v) {
  // Loops because a variant may hold another one: <<5>> comes down to 5.
  while (v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(inner);  // still held by its parent
    v = inner;
  }
  return v;
}
}  // namespace

// Strings, object paths and signatures are read alike, also from inside a variant. Any other type
// gives an empty string, so an empty result does not tell a wrong type from an empty text.
std::string DBusValue::String() const {
  GVariant* v = Unboxed(value_.get());
  if (v == nullptr) return "";
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_SIGNATURE))
    return g_variant_get_string(v, nullptr);
  return "";
}

bool DBusValue::Bool() const {
  GVariant* v = Unboxed(value_.get());
  return v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) &&
         g_variant_get_boolean(v);
}

// Reads any integer width, also from inside a variant; a value that is no integer, a double
// included, gives 0.
std::int64_t DBusValue::Int() const {
  GVariant* v = Unboxed(value_.get());
  if (v == nullptr) return 0;
  switch (g_variant_classify(v)) {
    case G_VARIANT_CLASS_BYTE: return g_variant_get_byte(v);
    case G_VARIANT_CLASS_INT16: return g_variant_get_int16(v);
    case G_VARIANT_CLASS_UINT16: return g_variant_get_uint16(v);
    case G_VARIANT_CLASS_INT32: return g_variant_get_int32(v);
    case G_VARIANT_CLASS_UINT32: return g_variant_get_uint32(v);
    case G_VARIANT_CLASS_INT64: return g_variant_get_int64(v);
    // Values above the signed 64-bit maximum come out negative: 18446744073709551615 gives -1.
    // ArgumentText reads this type directly for that reason.
    case G_VARIANT_CLASS_UINT64: return static_cast<std::int64_t>(g_variant_get_uint64(v));
    case G_VARIANT_CLASS_HANDLE: return g_variant_get_handle(v);
    default: return 0;
  }
}

double DBusValue::Double() const {
  GVariant* v = Unboxed(value_.get());
  if (v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE))
    return g_variant_get_double(v);
  // Integers are accepted too, so 3 gives 3.0; anything that is no number ends as 0.0 through Int.
  return static_cast<double>(Int());
}

namespace {
// A call's arguments: GVariant text of a tuple, typed by `type` when given;
// Empty() with `error` set when it is none.
DBusValue Arguments(const std::string& args, const std::string& type, std::string& error) {
  GError* e = nullptr;
  // Without a type, bare numbers get GVariant's default, a signed 32-bit integer: ('x', 4) parses
  // as (si), which a method expecting (su) would refuse. Passing "(su)" makes the 4 unsigned.
  GVariant* parsed = g_variant_parse(type.empty() ? nullptr : G_VARIANT_TYPE(type.c_str()),
                                     args.c_str(), nullptr, nullptr, &e);
  if (parsed == nullptr) {
    error = "bad arguments " + args + ": " + e->message;
    g_clear_error(&e);
    return {};
  }
  DBusValue value(parsed);
  // Text such as 5 parses well but is a lone value, while the body of a D-Bus call is a tuple. A
  // single argument therefore needs its comma, as in ('x',).
  if (!g_variant_is_of_type(value.Raw(), G_VARIANT_TYPE_TUPLE)) {
    error = "arguments are not a tuple: " + args;
    return {};
  }
  return value;
}
}  // namespace

// -- DBusConnection --

DBusConnection::DBusConnection(const std::string& address) {
  GError* error = nullptr;
  // The message bus flag makes GLib send the initial Hello, which is what gives this connection
  // its unique name. It is a connection of its own, not GLib's shared one for the process, so
  // several can exist side by side.
  connection_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection_ == nullptr) {
    error_ = "cannot connect to " + address + ": " + (error != nullptr ? error->message : "?");
    g_clear_error(&error);
    return;
  }
  // The test process must live on when the bus it started goes away.
  g_dbus_connection_set_exit_on_close(connection_, FALSE);
  // With a context of its own, signals wait until Dispatch runs it, so OnSignal runs on the thread
  // that calls Dispatch and signals_ needs no lock.
  context_ = g_main_context_new();
}

DBusConnection::~DBusConnection() {
  // After a failed connect the context was not created either, so there is nothing to release.
  if (connection_ == nullptr) return;
  for (unsigned id : subscriptions_) g_dbus_connection_signal_unsubscribe(connection_, id);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  // Runs what is still queued in the context while this object and the connection exist, before
  // both are let go.
  Dispatch();
  g_object_unref(connection_);
  g_main_context_unref(context_);
}

std::string DBusConnection::UniqueName() const {
  const char* name =
      connection_ != nullptr ? g_dbus_connection_get_unique_name(connection_) : nullptr;
  return name != nullptr ? name : "";
}

DBusValue DBusConnection::Call(const DBusObject& object, const std::string& method,
                               const std::string& args, const std::string& type, Millis timeout) {
  if (connection_ == nullptr) return {};
  const DBusValue params = Arguments(args, type, error_);
  if (params.Empty()) return {};
  const auto [interface, member] = SplitMember(method);
  GError* error = nullptr;
  // This blocks for the reply. No auto start means that calling a name nobody owns fails instead
  // of having the bus launch a service for it.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, object.name.c_str(), object.path.c_str(), interface.c_str(), member.c_str(),
      params.Raw(), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(timeout.count()),
      nullptr, &error);
  if (reply == nullptr) {
    // The remote name is read before stripping, because GLib may have to take it from the message
    // prefix that the next call removes. It is null for local errors such as a timeout, which are
    // then reported as "error".
    gchar* remote = g_dbus_error_get_remote_error(error);
    g_dbus_error_strip_remote_error(error);
    error_ = std::string(remote != nullptr ? remote : "error") + ": " + error->message;
    g_free(remote);
    g_clear_error(&error);
    return {};
  }
  return DBusValue(reply);
}

DBusValue DBusConnection::Get(const DBusObject& object, const std::string& interface,
                              const std::string& property) {
  const DBusValue reply = Call(object, "org.freedesktop.DBus.Properties.Get",
                               "(" + Quoted(interface) + ", " + Quoted(property) + ")");
  // The reply is a tuple holding a variant: for (<true>,) the first index gives the variant and
  // the second the true inside it. A failed call's empty reply is returned as it is.
  return reply.Empty() ? reply : reply[0][0];
}

bool DBusConnection::Set(const DBusObject& object, const std::string& interface,
                         const std::string& property, const std::string& value) {
  // The value is GVariant text placed inside a variant, so its type must be readable from the
  // text: a property of type u needs "uint32 5", as a bare 5 would be sent as a signed integer.
  // The method returns no values, so success shows in there being a reply at all.
  return !Call(object, "org.freedesktop.DBus.Properties.Set",
               "(" + Quoted(interface) + ", " + Quoted(property) + ", <" + value + ">)")
              .Empty();
}

bool DBusConnection::OwnName(const std::string& name) {
  // 4: DBUS_NAME_FLAG_DO_NOT_QUEUE; 1: now the primary owner.
  const DBusValue reply =
      Call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus.RequestName",
           "(" + Quoted(name) + ", 4)", "(su)");
  // Any other answer counts as failure: 3 when someone else has the name, and also 4 when this
  // connection already owns it, so asking twice gives false the second time.
  return !reply.Empty() && reply[0].Int() == 1;
}

bool DBusConnection::HasOwner(const std::string& name) {
  const DBusValue reply = Call({"org.freedesktop.DBus", "/org/freedesktop/DBus"},
                               "org.freedesktop.DBus.NameHasOwner", "(" + Quoted(name) + ",)");
  // False covers a failed call as well as a name without an owner; error_ tells about the former.
  return !reply.Empty() && reply[0].Bool();
}

bool DBusConnection::WaitForOwner(const std::string& name, Millis timeout) {
  return WaitUntil([&] { return HasOwner(name); }, timeout, Millis(5));
}

void DBusConnection::OnSignal(GDBusConnection*, const char* sender, const char* path,
                              const char* interface, const char* member, GVariant* args,
                              void* self) {
  // Adds to the end, so signals stay in order of arrival until NextSignal takes them out.
  static_cast<DBusConnection*>(self)->signals_.push_back(
      {sender != nullptr ? sender : "", path, interface, member, DBusValue(g_variant_ref(args))});
}

// Call this before causing the signal, since one sent earlier is not delivered. An empty path
// matches every object, and any sender is accepted. Watching the same signal twice queues it
// twice, as each subscription runs the callback.
void DBusConnection::Watch(const std::string& member, const std::string& path) {
  if (connection_ == nullptr) return;
  const auto [interface, name] = SplitMember(member);
  // Signals arrive in the context that is the thread's default when subscribing.
  g_main_context_push_thread_default(context_);
  // The callback keeps a plain pointer to this object, which is why the destructor unsubscribes
  // each id stored here.
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(
      connection_, nullptr, interface.c_str(), name.c_str(), path.empty() ? nullptr : path.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      reinterpret_cast<GDBusSignalCallback>(&DBusConnection::OnSignal), this, nullptr));
  g_main_context_pop_thread_default(context_);
}

void DBusConnection::Dispatch() {
  // FALSE means not to block: the loop ends as soon as nothing is ready.
  while (g_main_context_iteration(context_, FALSE)) {
  }
}

std::optional<DBusSignal> DBusConnection::NextSignal(const std::string& member, Millis timeout) {
  if (connection_ == nullptr) return std::nullopt;
  const auto [interface, name] = SplitMember(member);
  std::optional<DBusSignal> found;
  WaitUntil(
      [&] {
        Dispatch();
        // Takes the oldest match and leaves other signals queued for later calls, so signals of
        // different kinds can be awaited in any order. The match is by interface and member; the
        // path is not compared, and a signal that came before this call counts too.
        for (auto it = signals_.begin(); it != signals_.end(); ++it)
          if (it->interface == interface && it->member == name) {
            found = std::move(*it);
            signals_.erase(it);
            return true;
          }
        return false;
      },
      timeout, Millis(5));
  return found;
}

// -- DBusMock --

DBusMock::DBusMock(const DBusDaemon& bus, const std::string& name, const std::string& path,
                   const std::vector<std::string>& mockArgs)
    : name_(name), path_(path) {
  if (!bus.Failure().empty() || bus.Address().empty()) {
    failure_ = "mock " + name + ": no bus (" + bus.Failure() + ")";
    return;
  }
  if (access(kPython, X_OK) != 0) {
    failure_ = std::string("mock ") + name + ": " + kPython + " is not installed";
    return;
  }
  log_ = bus.Dir() / ("mock-" + name + ".log");
  std::vector<std::string> args = {kPython, "-m", "dbusmock"};
  // dbusmock uses the session bus unless told otherwise.
  if (bus.Type() == BusKind::System) args.push_back("--system");
  args.insert(args.end(), mockArgs.begin(), mockArgs.end());
  process_ = Server(args, CleanEnvironment({bus.EnvironmentEntry()}), log_.string());
  // Must be set before the wait, because Call hands this address to gdbus.
  address_ = bus.Address();
  std::optional<int> ended;
  const bool up = WaitUntil(
      [&] {
        if ((ended = process_.Ended())) return true;
        const DBusValue owned =
            Call({"org.freedesktop.DBus", "/org/freedesktop/DBus"},
                 "org.freedesktop.DBus.NameHasOwner", "(" + Quoted(name_) + ",)");
        // Owning the name is the sign of readiness. While the call still fails, owned is empty and
        // this reads as false, so the polling goes on.
        return owned[0].Bool();
      },
      kStartTimeout, Millis(20));
  if (ended || !up) {
    failure_ = WithLogTail(
        "mock " + name + (ended ? " exited at start" : " did not take its name in 10 s"), Log(),
        600);
  }
}

DBusValue DBusMock::Call(const DBusObject& object, const std::string& method,
                         const std::string& args, const std::string& type) {
  const DBusValue tuple = Arguments(args, type, error_);
  if (tuple.Empty()) return {};
  // gdbus takes each argument as GVariant text of its own; its output is the
  // reply's, with every type written out. Its errors come on standard error.
  std::vector<std::string> argv = {"/bin/sh",  "-c",        "exec \"$@\" 2>&1", "sh",
                                   "gdbus",    "call",      "--address",        address_,
                                   "--dest",   object.name, "--object-path",    object.path,
                                   "--method", method,      "--timeout",        "10",
                                   "--"};
  for (std::size_t i = 0; i < tuple.Size(); ++i) {
    // TRUE writes the types out, so an argument typed by the caller keeps its type on the way
    // through gdbus: an unsigned 4 goes as uint32 4. The "--" before these arguments keeps a
    // negative number from being read as an option.
    gchar* text = g_variant_print(tuple[i].Raw(), TRUE);
    argv.emplace_back(text);
    g_free(text);
  }
  std::string out;
  // The limit is longer than the 10 s given to gdbus, so a slow service is reported by gdbus with
  // its own message before the tool is cut off.
  const int status = RunTool(argv, CleanEnvironment({}), &out, Millis(15000));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Standard error was joined to the output by the shell, so out holds gdbus's error text here.
  if (status != 0) {
    error_ = out.empty() ? "gdbus call failed with status " + std::to_string(status) : out;
    return {};
  }
  GError* error = nullptr;
  GVariant* reply = g_variant_parse(nullptr, out.c_str(), nullptr, nullptr, &error);
  if (reply == nullptr) {
    error_ = "gdbus gave no value (" + out + "): " + error->message;
    g_clear_error(&error);
    return {};
  }
  return DBusValue(reply);
}

DBusMock::~DBusMock() = default;

bool DBusMock::Running() {
  if (!failure_.empty()) return false;
  if (auto status = process_.Ended()) {
    failure_ = "mock " + name_ + " exited with status " + std::to_string(*status);
    return false;
  }
  return true;
}

bool DBusMock::AddMethod(const std::string& interface, const std::string& method,
                         const std::string& inSignature, const std::string& outSignature,
                         const std::string& code, const std::string& path) {
  // The code is Python that the mock runs for each call, and what it assigns to ret is the reply,
  // as in SetSessionForPids. Quoted escapes newlines, so code of several lines passes as one
  // string.
  return !Call(At(path), std::string(kMockInterface) + ".AddMethod",
               "(" + Quoted(interface) + ", " + Quoted(method) + ", " + Quoted(inSignature) + ", " +
                   Quoted(outSignature) + ", " + Quoted(code) + ")")
              .Empty();
}

bool DBusMock::AddProperty(const std::string& interface, const std::string& property,
                           const std::string& value, const std::string& path) {
  // As in DBusConnection::Set, the text inside the variant decides the property's type.
  return !Call(At(path), std::string(kMockInterface) + ".AddProperty",
               "(" + Quoted(interface) + ", " + Quoted(property) + ", <" + value + ">)")
              .Empty();
}

namespace {
// A recorded argument as text: the leaf values plainly, anything else as GVariant prints it.
std::string ArgumentText(const DBusValue& v) {
  GVariant* raw = v.Raw();
  // Recorded arguments arrive as variants, so these are opened first, however deeply nested.
  if (raw != nullptr && g_variant_is_of_type(raw, G_VARIANT_TYPE_VARIANT))
    return ArgumentText(v[0]);
  if (raw == nullptr) return "";
  switch (g_variant_classify(raw)) {
    case G_VARIANT_CLASS_BOOLEAN: return v.Bool() ? "true" : "false";
    case G_VARIANT_CLASS_BYTE:
    case G_VARIANT_CLASS_INT16:
    case G_VARIANT_CLASS_UINT16:
    case G_VARIANT_CLASS_INT32:
    case G_VARIANT_CLASS_UINT32:
    case G_VARIANT_CLASS_INT64:
    case G_VARIANT_CLASS_HANDLE: return std::to_string(v.Int());
    // Int would turn large values negative, so the unsigned value is read from the variant itself.
    case G_VARIANT_CLASS_UINT64: return std::to_string(g_variant_get_uint64(raw));
    case G_VARIANT_CLASS_STRING:
    case G_VARIANT_CLASS_OBJECT_PATH:
    case G_VARIANT_CLASS_SIGNATURE: return v.String();
    default: return v.Text();
  }
}
}  // namespace

std::vector<std::vector<std::string>> DBusMock::Calls(const std::string& method,
                                                      const std::string& path) {
  std::vector<std::vector<std::string>> calls;
  // a(tav): when, and the arguments.
  const DBusValue reply =
      Call(At(path), std::string(kMockInterface) + ".GetMethodCalls", "(" + Quoted(method) + ",)");
  // The reply wraps the list in a tuple, so index 0 is the list, and index 1 of an entry is its
  // argument array. A call with 'x' and 5 becomes {"x", "5"}. A failed query gives no entries, the
  // same as no calls.
  const DBusValue list = reply[0];
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const DBusValue args = list[i][1];
    std::vector<std::string> call;
    for (std::size_t a = 0; a < args.Size(); ++a) call.push_back(ArgumentText(args[a]));
    calls.push_back(std::move(call));
  }
  return calls;
}

bool DBusMock::WaitForCalls(const std::string& method, std::size_t count, Millis timeout,
                            const std::string& path) {
  // More calls than count also satisfy this, and calls made before waiting are included;
  // ClearCalls first restricts it to new ones. Each poll runs the gdbus tool once.
  return WaitUntil([&] { return Calls(method, path).size() >= count; }, timeout, Millis(10));
}

bool DBusMock::ClearCalls(const std::string& path) {
  return !Call(At(path), std::string(kMockInterface) + ".ClearCalls").Empty();
}

bool DBusMock::EmitSignal(const std::string& interface, const std::string& signal,
                          const std::string& signature, const std::string& args,
                          const std::string& path) {
  // The signal's arguments are the text of an array of variants, such as [<true>]. The explicit
  // type is needed for a signal without arguments, since a bare [] has no type that could be
  // inferred.
  return !Call(At(path), std::string(kMockInterface) + ".EmitSignal",
               "(" + Quoted(interface) + ", " + Quoted(signal) + ", " + Quoted(signature) + ", " +
                   args + ")",
               "(sssav)")
              .Empty();
}

std::string DBusMock::Log() const { return log_.empty() ? "" : ReadFile(log_); }

// -- LogindMock --

LogindMock::LogindMock(const DBusDaemon& systemBus)
    : DBusMock(systemBus, "org.freedesktop.login1", "/org/freedesktop/login1",
               {"--template", "logind"}) {}

std::string LogindMock::SessionPath(const std::string& id) {
  // The id goes in unchanged, so it must consist of characters an object path allows: letters,
  // digits and underscores.
  return "/org/freedesktop/login1/session/" + id;
}

std::string LogindMock::AddSession(const std::string& id, uid_t uid, const std::string& user) {
  const DBusValue reply =
      Call({Name(), MainPath()}, std::string(kMockInterface) + ".AddSession",
           "(" + Quoted(id) + ", 'seat0', " + std::to_string(uid) + ", " + Quoted(user) + ", true)",
           "(ssusb)");
  return reply.Empty() ? "" : reply[0].String();
}

bool LogindMock::SetSessionForPids(const std::string& id) {
  // The method answers with this one session whatever process id is asked about, so a client need
  // not belong to a real login session.
  return AddMethod("org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o",
                   "ret = " + Quoted(SessionPath(id)));
}

// -- PrivateBus --

PrivateBus::PrivateBus(Kind kind) : DBusDaemon(kind) {
  // Done only for a bus that came up, as a failed one has no address to give.
  if (Failure().empty()) variable_.emplace(Variable(kind), Address());
}

std::unique_ptr<platform::Bus> PrivateBus::Connect() const {
  std::string error;
  std::unique_ptr<platform::Bus> bus =
      Type() == BusKind::System ? platform::Bus::OpenSystem(error) : platform::Bus::OpenUser(error);
  // The reason goes to standard error because the caller just gets a null pointer.
  if (!bus) std::fprintf(stderr, "cannot connect to the private bus: %s\n", error.c_str());
  return bus;
}

}  // namespace drune::testing

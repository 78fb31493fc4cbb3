// A D-Bus connection over sd-bus (libsystemd), and the handles of what it
// hands out: messages, and slots (a signal match, a served object, a call
// waiting for its reply), each gone with its handle. Errors are one line.
//
// Single-threaded: poll Poll() with PollTimeoutMs(), then Dispatch(), which
// runs the handlers of what came. Only Call() waits, and at most kCallTimeout;
// CallAsync() answers in a later Dispatch().
#pragma once

#include <poll.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace drune::platform {

// "Name: message" of an error a bus sent, or the system's text for `r` (a
// negative errno) when there is none.
std::string BusErrorText(const sd_bus_error* error, int r);

// What a method call goes to: a bus name, an object, an interface.
struct BusObject {
  const char* service;
  const char* path;
  const char* interface;
};

// The bus itself: names and their owners.
inline constexpr BusObject kBusDaemon{"org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus"};

// One reference to what sd-bus hands out, dropped with the handle.
template <typename T, T* (*Unref)(T*)>
class BusHandle {
 public:
  BusHandle() = default;
  // Takes over the reference `p` holds.
  explicit BusHandle(T* p) : p_(p) {}
  ~BusHandle() { Unref(p_); }
  BusHandle(BusHandle&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  BusHandle& operator=(BusHandle&& other) noexcept {
    BusHandle gone(std::move(other));
    std::swap(p_, gone.p_);
    return *this;
  }
  BusHandle(const BusHandle&) = delete;
  BusHandle& operator=(const BusHandle&) = delete;

  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_; }
  void Reset() { *this = BusHandle(); }

 private:
  T* p_ = nullptr;
};

// A signal match, a served object or a call waiting for its reply, while it lives.
using BusSlot = BusHandle<sd_bus_slot, sd_bus_slot_unref>;

class BusMessage : public BusHandle<sd_bus_message, sd_bus_message_unref> {
 public:
  using BusHandle::BusHandle;

  // A new reference to `m`, which someone else holds.
  static BusMessage Ref(sd_bus_message* m) { return BusMessage(sd_bus_message_ref(m)); }

  // Reads the next values, as sd_bus_message_read() (strings stay the
  // message's); false and `error` when the message holds something else.
  template <typename... Out>
  bool Read(std::string& error, const char* types, Out*... out) {
    const int r = sd_bus_message_read(get(), types, out...);
    if (r > 0) return true;
    error = r == 0 ? std::string("the message ends before ") + types
                   : "the message does not hold " + std::string(types) + " (" +
                         BusErrorText(nullptr, r) + ")";
    return false;
  }
};

class Bus {
 public:
  static constexpr std::chrono::milliseconds kCallTimeout{2000};

  // The system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket) or
  // the user's session bus (DBUS_SESSION_BUS_ADDRESS, else
  // $XDG_RUNTIME_DIR/bus); null and one line when it cannot be reached.
  static std::unique_ptr<Bus> OpenSystem(std::string& error);
  static std::unique_ptr<Bus> OpenUser(std::string& error);
  ~Bus();  // sends what is queued, then closes; handlers of live slots run no more
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  sd_bus* get() const { return bus_; }
  // This connection's unique name (":1.42").
  std::string UniqueName() const;

  // The descriptor and events to poll for now (they change: writes queue).
  pollfd Poll() const;
  // Milliseconds until Dispatch() has work without input (a call's reply
  // timing out); -1 when nothing waits.
  int PollTimeoutMs() const;
  // Handles all that came, running the handlers; false and one line once the
  // connection is lost.
  bool Dispatch(std::string& error);

  // A method call answered at once (waits at most kCallTimeout): the reply,
  // or an empty message and one line naming `member`.
  template <typename... In>
  BusMessage Call(const BusObject& to, const char* member, std::string& error,
                  const char* types = nullptr, In... in) {
    BusMessage call = NewCall(to, member, error);
    if (!call || !Append(call, member, error, types, in...)) return {};
    return Send(call, member, error);
  }

  // Answered in a later Dispatch(): `reply` gets the reply, or an empty
  // message and one line naming `member`. With `slot`, the call is cancelled
  // when that handle goes; without, it lives until answered (or the bus
  // closes). False and one line when it could not be sent.
  using ReplyHandler = std::function<void(BusMessage& reply, const std::string& error)>;
  template <typename... In>
  bool CallAsync(const BusObject& to, const char* member, ReplyHandler reply, BusSlot* slot,
                 std::string& error, const char* types = nullptr, In... in) {
    BusMessage call = NewCall(to, member, error);
    if (!call || !Append(call, member, error, types, in...)) return false;
    return SendAsync(call, member, std::move(reply), slot, error);
  }

  // Whether `name` has an owner on this bus, asked at once; nullopt and one
  // line when the bus does not answer.
  std::optional<bool> NameHasOwner(const char* name, std::string& error);

  // A property, read at once (as Call()); the reply is entered into the
  // variant, so Read() with `type` takes the value.
  BusMessage GetProperty(const BusObject& of, const char* name, const char* type,
                         std::string& error);

  // `member` signals of `from.interface` on `from.path`, sent by the owner
  // of `from.service`, while the slot lives; an empty slot and one line when
  // the bus refuses the match.
  using SignalHandler = std::function<void(BusMessage& signal)>;
  BusSlot OnSignal(const BusObject& from, const char* member, SignalHandler handler,
                   std::string& error);

  // Names that lose their owner (NameOwnerChanged with no new one): `name`
  // alone, or every unique name (a client that leaves the bus) when it is
  // null; as OnSignal().
  using NameHandler = std::function<void(const char* lost)>;
  BusSlot OnNameLost(const char* name, NameHandler handler, std::string& error);

  // Serves `vtable` as `interface` on `path`, its handlers given `userdata`,
  // while the slot lives; an empty slot and one line when it cannot.
  BusSlot Serve(const char* path, const char* interface, const sd_bus_vtable* vtable,
                void* userdata, std::string& error);

 private:
  explicit Bus(sd_bus* bus) : bus_(bus) {}
  static std::unique_ptr<Bus> Open(int (*open)(sd_bus**), const char* which, std::string& error);
  BusMessage NewCall(const BusObject& to, const char* member, std::string& error);
  template <typename... In>
  static bool Append(BusMessage& call, const char* member, std::string& error, const char* types,
                     In... in) {
    if (types == nullptr) return true;
    const int r = sd_bus_message_append(call.get(), types, in...);
    if (r >= 0) return true;
    error = std::string(member) + ": " + BusErrorText(nullptr, r);
    return false;
  }
  BusMessage Send(BusMessage& call, const char* member, std::string& error);
  bool SendAsync(BusMessage& call, const char* member, ReplyHandler reply, BusSlot* slot,
                 std::string& error);

  sd_bus* bus_ = nullptr;
};

// What an object over a bus connection of its own (logind, the ScreenSaver
// service, GNOME's IdleMonitor) gives its caller: the connection polled and
// dispatched, its lines named by `name`, and the events Dispatch() queues.
// The connection outlives the slots of the object over it.
template <typename Event>
class BusClient {
 public:
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  pollfd Poll() const { return bus_->Poll(); }
  int PollTimeoutMs() const { return bus_->PollTimeoutMs(); }
  // Handles what came; false and one line once the connection is lost.
  bool Dispatch(std::string& error) {
    if (bus_->Dispatch(error)) return true;
    error = Line(error);
    return false;
  }
  // The next event Dispatch() queued, oldest first.
  std::optional<Event> Next() {
    if (events_.empty()) return std::nullopt;
    Event e = std::move(events_.front());
    events_.pop_front();
    return e;
  }

 protected:
  BusClient(std::unique_ptr<Bus> bus, const char* name) : bus_(std::move(bus)), name_(name) {}
  ~BusClient() = default;

  // "NAME: error".
  std::string Line(const std::string& error) const { return std::string(name_) + ": " + error; }
  void Push(Event e) { events_.push_back(std::move(e)); }

  std::unique_ptr<Bus> bus_;

 private:
  const char* name_;
  std::deque<Event> events_;
};

}  // namespace drune::platform

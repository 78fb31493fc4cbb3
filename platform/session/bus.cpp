/*
 * Opens sd-bus connections, sends calls over them and passes replies and signals to std::function
 * handlers. A call is built by NewCall(), filled by Append(), then either waits in Send() or is
 * queued by SendAsync(), whose answer reaches Replied() from a later Dispatch(). Handlers of
 * asynchronous calls and signals live on the heap as userdata of an sd-bus slot and are freed by
 * its destroy callback, so dropping the slot also drops what they captured. BusErrorText() turns a
 * negative errno or a bus error into the text callers see.
 */
#include "session/bus.h"

#include <time.h>

#include <cstring>
#include <string_view>

#include "text/quote.h"

namespace drune::platform {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

// sd-bus counts in microseconds, so the 2000 ms of kCallTimeout become 2000000 here.
constexpr std::uint64_t kCallTimeoutUsec =
    static_cast<std::uint64_t>(duration_cast<microseconds>(Bus::kCallTimeout).count());

// What of another side's error message goes into a line.
constexpr std::size_t kMaxMessage = 200;

// What a handler's slot carries; freed when the slot goes.
struct PendingCall {
  std::string member;
  Bus::ReplyHandler reply;
};

// Has the signature of a slot's destroy callback. The type must be restored before the delete, or
// the destructors of the std::string and std::function inside would not run.
template <typename T>
void Delete(void* p) {
  delete static_cast<T*>(p);
}

// Runs from Dispatch() with the answer to a SendAsync() call. An error reply becomes an empty
// message plus a line that starts with the member, so a handler can tell failure by testing the
// message.
int Replied(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* call = static_cast<PendingCall*>(userdata);
  // sd-bus keeps its own reference to m, so the handle takes another; otherwise its unref would
  // drop a reference it does not own.
  BusMessage reply = BusMessage::Ref(m);
  std::string error;
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    error = call->member + ": " + BusErrorText(e, -sd_bus_message_get_errno(m));
    reply = BusMessage();
  }
  call->reply(reply, error);
  return 0;
}

int Signalled(sd_bus_message* m, void* userdata, sd_bus_error*) {
  BusMessage signal = BusMessage::Ref(m);
  (*static_cast<Bus::SignalHandler*>(userdata))(signal);
  return 0;  // others may want it too
}

}  // namespace

std::string BusErrorText(const sd_bus_error* error, int r) {
  // Either sign of r works: -ENOENT and ENOENT give the same text.
  if (error == nullptr || !sd_bus_error_is_set(error)) return std::strerror(r < 0 ? -r : r);
  std::string text = error->name;
  std::string_view message = error->message != nullptr ? error->message : "";
  // A message of many lines (a mock's traceback) ends in what went wrong.
  while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
    message.remove_suffix(1);
  // Keeps the last line: "Traceback\nKeyError: x\n" has lost its final newline above and becomes
  // "KeyError: x". Without that trimming, rfind() would hit the final newline and leave nothing.
  if (const auto nl = message.rfind('\n'); nl != std::string_view::npos) message.remove_prefix(nl + 1);
  if (message.size() > kMaxMessage) message = message.substr(0, kMaxMessage);
  // Control bytes shown as a quoted argument shows them, without the quotes.
  if (const std::string q = QuotedForMessage(message); q.size() > 2)
    text += ": " + q.substr(1, q.size() - 2);
  return text;
}

std::unique_ptr<Bus> Bus::Open(int (*open)(sd_bus**), const char* which, std::string& error) {
  sd_bus* bus = nullptr;
  const int r = open(&bus);
  if (r < 0) {
    error = std::string("no ") + which + " (" + BusErrorText(nullptr, r) + ")";
    return nullptr;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
  // std::make_unique could not reach the private constructor.
  return std::unique_ptr<Bus>(new Bus(bus));
}

std::unique_ptr<Bus> Bus::OpenSystem(std::string& error) {
  return Open(sd_bus_open_system, "system bus", error);
}

std::unique_ptr<Bus> Bus::OpenUser(std::string& error) {
  return Open(sd_bus_open_user, "session bus", error);
}

Bus::~Bus() { sd_bus_flush_close_unref(bus_); }

std::string Bus::UniqueName() const {
  const char* name = nullptr;
  return sd_bus_get_unique_name(bus_, &name) >= 0 && name != nullptr ? name : "";
}

pollfd Bus::Poll() const {
  const int events = sd_bus_get_events(bus_);
  // When the events cannot be had, none are asked for, but poll() still reports POLLERR and
  // POLLHUP.
  return pollfd{sd_bus_get_fd(bus_), static_cast<short>(events < 0 ? 0 : events), 0};
}

// sd-bus gives an absolute CLOCK_MONOTONIC time in microseconds, while poll() wants milliseconds
// from now, so the same clock is read and subtracted.
int Bus::PollTimeoutMs() const {
  std::uint64_t until = 0;
  if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) return -1;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
  if (until <= nowUsec) return 0;
  // Rounds up: 1 us left gives 1 ms, 2500 us give 3. Rounding down would wake poll() before the
  // deadline and then spin on a timeout of 0.
  const std::uint64_t ms = (until - nowUsec + 999) / 1000;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

bool Bus::Dispatch(std::string& error) {
  for (;;) {
    // One call handles at most one message or timeout, so it is repeated until 0 says that nothing
    // is left.
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) {
      error = "the bus connection is lost (" + BusErrorText(nullptr, r) + ")";
      return false;
    }
    if (r == 0) break;
  }
  if (sd_bus_is_open(bus_) <= 0) {
    error = "the bus connection is lost";
    return false;
  }
  return true;
}

BusMessage Bus::NewCall(const BusObject& to, const char* member, std::string& error) {
  sd_bus_message* m = nullptr;
  const int r = sd_bus_message_new_method_call(bus_, &m, to.service, to.path, to.interface, member);
  if (r < 0) {
    error = std::string(member) + ": " + BusErrorText(nullptr, r);
    return {};
  }
  return BusMessage(m);
}

BusMessage Bus::Send(BusMessage& call, const char* member, std::string& error) {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // The timeout of 0 selects the connection's default, which Open() set. The error text has to be
  // built before sd_bus_error_free() releases the strings in e.
  const int r = sd_bus_call(bus_, call.get(), 0, &e, &reply);
  if (r < 0) error = std::string(member) + ": " + BusErrorText(&e, r);
  sd_bus_error_free(&e);
  return BusMessage(r < 0 ? nullptr : reply);
}

bool Bus::SendAsync(BusMessage& call, const char* member, ReplyHandler reply, BusSlot* slot,
                    std::string& error) {
  // Owned here until sd_bus_call_async() succeeds, and by the slot once the destroy callback is
  // set. Hence only the failure path deletes it by hand.
  auto* pending = new PendingCall{member, std::move(reply)};
  sd_bus_slot* s = nullptr;
  const int r = sd_bus_call_async(bus_, &s, call.get(), Replied, pending, 0);
  if (r < 0) {
    delete pending;
    error = std::string(member) + ": " + BusErrorText(nullptr, r);
    return false;
  }
  sd_bus_slot_set_destroy_callback(s, Delete<PendingCall>);
  if (slot != nullptr) {
    *slot = BusSlot(s);
  } else {
    sd_bus_slot_set_floating(s, 1);  // the bus frees it once answered
    // A floating slot is referenced by the bus itself, so dropping our reference leaves the call
    // waiting for its answer.
    sd_bus_slot_unref(s);
  }
  return true;
}

std::optional<bool> Bus::NameHasOwner(const char* name, std::string& error) {
  BusMessage reply = Call(kBusDaemon, "NameHasOwner", error, "s", name);
  // sd-bus writes a D-Bus boolean as an int; a bool here would be overrun.
  int has = 0;
  if (!reply || !reply.Read(error, "b", &has)) return std::nullopt;
  return has != 0;
}

BusMessage Bus::GetProperty(const BusObject& of, const char* name, const char* type,
                            std::string& error) {
  // Errors name the property, not Get.
  BusMessage call = NewCall(BusObject{of.service, of.path, "org.freedesktop.DBus.Properties"}, "Get",
                            error);
  if (!call || !Append(call, name, error, "ss", of.interface, name)) return {};
  BusMessage reply = Send(call, name, error);
  if (!reply) return {};
  // Opens the variant so that the caller reads the bare value. Another type gives a negative
  // result and a missing value 0; both are refused.
  const int r = sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_VARIANT, type);
  if (r <= 0) {
    error = std::string(name) + " is not of type " + type;
    return {};
  }
  return reply;
}

BusSlot Bus::OnSignal(const BusObject& from, const char* member, SignalHandler handler,
                      std::string& error) {
  // sd-bus keeps just a pointer, so the handler moves to the heap, where its address holds until
  // the slot goes.
  auto* h = new SignalHandler(std::move(handler));
  sd_bus_slot* s = nullptr;
  const int r = sd_bus_match_signal(bus_, &s, from.service, from.path, from.interface, member,
                                    Signalled, h);
  if (r < 0) {
    delete h;
    error = std::string("a match for ") + member + ": " + BusErrorText(nullptr, r);
    return {};
  }
  sd_bus_slot_set_destroy_callback(s, Delete<SignalHandler>);
  return BusSlot(s);
}

BusSlot Bus::OnNameLost(const char* name, NameHandler handler, std::string& error) {
  // Copied because the lambda outlives this call. Null becomes empty, which selects the unique
  // names below.
  const std::string wanted = name != nullptr ? name : "";
  return OnSignal(
      kBusDaemon, "NameOwnerChanged",
      [wanted, handler = std::move(handler)](BusMessage& m) {
        const char *lost = nullptr, *from = nullptr, *to = nullptr;
        std::string bad;
        // The signal holds the name, its old owner and its new one. A new owner means the name
        // changed hands and is not lost.
        if (!m.Read(bad, "sss", &lost, &from, &to) || to[0] != '\0') return;
        // Unique names start with a colon. When client :1.42 leaves and no name was given, handler
        // gets ":1.42"; the pointer is into the message, so it must be copied to be kept.
        if (wanted.empty() ? lost[0] == ':' : wanted == lost) handler(lost);
      },
      error);
}

// vtable and userdata are passed on as plain pointers, so both must outlive the returned slot.
BusSlot Bus::Serve(const char* path, const char* interface, const sd_bus_vtable* vtable,
                   void* userdata, std::string& error) {
  sd_bus_slot* s = nullptr;
  const int r = sd_bus_add_object_vtable(bus_, &s, path, interface, vtable, userdata);
  if (r < 0) {
    error = std::string("serving ") + interface + " on " + path + ": " + BusErrorText(nullptr, r);
    return {};
  }
  return BusSlot(s);
}

}  // namespace drune::platform

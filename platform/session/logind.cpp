/*
 * Follows one logind session and the system's sleep, and holds a delay inhibitor as a file
 * descriptor. Connect() first finds the session, because Watch() needs its path to subscribe to
 * the session's signals; without a session just the sleep signal is watched. Signal handlers queue
 * events and update sleeping_ and released_, which together with wantDelay_ decide whether
 * TakeInhibitor() may ask for a descriptor and whether Inhibited() keeps the one it gets.
 */
#include "session/logind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text/quote.h"

namespace drune::platform {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr BusObject kManager{kLogind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager"};
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

}  // namespace

std::unique_ptr<Logind> Logind::Connect(const std::string& sessionId, std::string& error) {
  std::unique_ptr<Bus> bus = Bus::OpenSystem(error);
  if (!bus) {
    error = "logind: " + error;
    return nullptr;
  }
  std::unique_ptr<Logind> logind(new Logind(std::move(bus)));
  if (!logind->FindSession(sessionId, error) || !logind->Watch(error)) return nullptr;
  std::string ignored;  // logind's default stands when it does not say
  BusMessage delay = logind->bus_->GetProperty(kManager, "InhibitDelayMaxUSec", "t", ignored);
  std::uint64_t usec = 0;
  // The chrono type is signed, so a value above INT64_MAX is capped; a plain cast could turn a
  // huge delay negative.
  if (delay && delay.Read(ignored, "t", &usec))
    logind->inhibitDelayMax_ = std::chrono::microseconds(
        static_cast<std::int64_t>(usec > INT64_MAX ? INT64_MAX : usec));
  return logind;
}

Logind::~Logind() { CloseInhibitor(); }

// Fails only when the bus does not answer or logind is absent. If logind is there but the lookup
// failed, it returns true with sessionPath_ empty and the reason in noSession_.
bool Logind::FindSession(const std::string& sessionId, std::string& error) {
  std::string failed;
  BusMessage reply =
      sessionId.empty()
          ? bus_->Call(kManager, "GetSessionByPID", failed, "u", static_cast<std::uint32_t>(getpid()))
          : bus_->Call(kManager, "GetSession", failed, "s", sessionId.c_str());
  const char* path = nullptr;
  if (reply && reply.Read(failed, "o", &path)) {
    // Copied, since path points into the reply, which is freed on return.
    sessionPath_ = path;
    return true;
  }
  // No session, or no logind to ask?
  std::string asked;
  const std::optional<bool> has = bus_->NameHasOwner(kLogind, asked);
  if (!has) {
    error = "logind: the system bus does not answer (" + asked + ")";
    return false;
  }
  if (!*has) {
    error = "logind: org.freedesktop.login1 is not on the system bus";
    return false;
  }
  noSession_ = "logind: " +
               (sessionId.empty() ? std::string("no session holds this process")
                                  : "no session " + QuotedForMessage(sessionId)) +
               " (" + failed + ")";
  return true;
}

bool Logind::Watch(std::string& error) {
  sleep_ = bus_->OnSignal(kManager, "PrepareForSleep", [this](BusMessage& m) {
    int start = 0;
    std::string bad;
    if (!m.Read(bad, "b", &start)) return;
    sleeping_ = start != 0;
    // Reset at both ends of a sleep, so a release counts for one sleep only. It must come before
    // TakeInhibitor(), which reads both flags.
    released_ = false;
    Push({sleeping_ ? Event::Kind::Sleep : Event::Kind::Wake, {}});
    if (!sleeping_) TakeInhibitor();
  }, error);
  if (!sleep_) {
    error = Line(error);
    return false;
  }
  if (!HasSession()) return true;
  const BusObject session{kLogind, sessionPath_.c_str(), kSessionInterface};
  lock_ = bus_->OnSignal(session, "Lock", [this](BusMessage&) {
    Push({Event::Kind::Lock, {}});
  }, error);
  // Each match is tried only if the one before it held, so error keeps the first failure.
  if (lock_)
    unlock_ = bus_->OnSignal(session, "Unlock", [this](BusMessage&) {
      Push({Event::Kind::Unlock, {}});
    }, error);
  if (lock_ && unlock_)
    hint_ = bus_->OnSignal({kLogind, sessionPath_.c_str(), "org.freedesktop.DBus.Properties"},
                           "PropertiesChanged", [this](BusMessage& m) { HintChanged(m); }, error);
  if (!lock_ || !unlock_ || !hint_) {
    error = Line(error);
    return false;
  }
  return true;
}

void Logind::HintChanged(BusMessage& m) {
  // (s interface, a{sv} changed, as invalidated): LockedHint among the changed.
  const char* interface = nullptr;
  // PropertiesChanged on this path can concern other interfaces, so the name is compared before
  // the array is entered.
  if (sd_bus_message_read(m.get(), "s", &interface) <= 0 ||
      std::strcmp(interface, kSessionInterface) != 0 ||
      sd_bus_message_enter_container(m.get(), 'a', "{sv}") <= 0)
    return;
  while (sd_bus_message_enter_container(m.get(), 'e', "sv") > 0) {
    const char* name = nullptr;
    int locked = 0;
    if (sd_bus_message_read(m.get(), "s", &name) <= 0) return;
    if (std::strcmp(name, "LockedHint") == 0 && sd_bus_message_read(m.get(), "v", "b", &locked) > 0) {
      // The variant is consumed here or skipped below; sd-bus refuses to leave a dictionary entry
      // that still has unread content.
      Push({Event::Kind::LockedHint, {}, locked != 0});
    } else if (sd_bus_message_skip(m.get(), "v") < 0) {
      return;
    }
    if (sd_bus_message_exit_container(m.get()) < 0) return;
  }
}

void Logind::WantSleepDelay(bool want) {
  wantDelay_ = want;
  if (want)
    TakeInhibitor();
  else
    CloseInhibitor();
}

// The order matters. Closing first lets TakeInhibitor() see that none is held. During a sleep
// released_ becomes true and stops it from taking another; otherwise released_ is false and a new
// one is requested at once.
void Logind::ReleaseSleepDelay() {
  CloseInhibitor();
  released_ = sleeping_;
  TakeInhibitor();
}

void Logind::TakeInhibitor() {
  // Allows one inhibitor or one request at a time. A second answer would overwrite inhibitor_ and
  // leave the first descriptor open, delaying sleep with nothing to close it.
  if (!wantDelay_ || inhibitor_ >= 0 || inhibiting_ || (sleeping_ && released_)) return;
  std::string error;
  inhibiting_ = bus_->CallAsync(
      kManager, "Inhibit", [this](BusMessage& reply, const std::string& e) { Inhibited(reply, e); },
      nullptr, error, "ssss", "sleep", "drune", "Lock the screen before sleep", "delay");
  if (!inhibiting_) Refused(error);
}

// Receives the answer to TakeInhibitor(). The flag is cleared before anything can fail, so that
// after a refusal a later wake or WantSleepDelay(true) can ask again.
void Logind::Inhibited(BusMessage& reply, const std::string& error) {
  inhibiting_ = false;
  if (!reply) {
    Refused(error);
    return;
  }
  int fd = -1;
  std::string bad;
  if (!reply.Read(bad, "h", &fd)) {
    // Read() does not name the call, so the member is added here; error above already has it.
    Refused("Inhibit: " + bad);
    return;
  }
  // The message owns its descriptor; ours must not reach the saver's child.
  const int held = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (held < 0) {
    Refused("Inhibit: " + BusErrorText(nullptr, -errno));
    return;
  }
  inhibitor_ = held;
  // Asked for before a release (or a change of mind) that it came after.
  if (!wantDelay_ || (sleeping_ && released_)) CloseInhibitor();
}

void Logind::CloseInhibitor() {
  if (inhibitor_ < 0) return;
  close(inhibitor_);
  // Marks it as not held, so a second call does nothing and cannot close a descriptor number
  // reused since.
  inhibitor_ = -1;
}

// The value is sent as an int because sd-bus takes a D-Bus boolean that way.
void Logind::SetLockedHint(bool locked) { SessionCall("SetLockedHint", "b", locked ? 1 : 0); }

void Logind::LockSession() { SessionCall("Lock", nullptr, 0); }

void Logind::SessionCall(const char* member, const char* types, int value) {
  // Without a session the call is dropped silently: no Refused event follows.
  if (!HasSession()) return;
  std::string error;
  const bool sent = bus_->CallAsync(
      BusObject{kLogind, sessionPath_.c_str(), kSessionInterface}, member,
      [this](BusMessage& reply, const std::string& e) {
        if (!reply) Refused(e);
      },
      nullptr, error, types, value);
  // A failure to send is reported here, one in logind's answer by the handler above, so a call
  // gives at most one Refused event.
  if (!sent) Refused(error);
}

void Logind::Refused(const std::string& error) { Push({Event::Kind::Refused, Line(error)}); }

}  // namespace drune::platform

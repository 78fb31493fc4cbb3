// logind on the system bus, for the idle watch and the lock: the session's
// Lock and Unlock signals, the manager's PrepareForSleep, a delay inhibitor
// for sleep, the session's locked hint (set, and heard as its locker sets
// it), and a request to lock the session.
//
// Single-threaded and never waiting but in Connect(): poll Poll() with
// PollTimeoutMs(), then Dispatch(), then take the events with Next(). The
// calls go out at once and are answered in a later Dispatch(); a call logind
// refuses comes back as a Refused event.
#pragma once

#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "session/bus.h"

namespace drune::platform {

struct LogindEvent {
  enum class Kind {
    Lock,     // the session's Lock (loginctl lock-session)
    Unlock,   // the session's Unlock (loginctl unlock-session)
    Sleep,    // PrepareForSleep(true): the system is about to sleep
    Wake,     // PrepareForSleep(false): it woke (or the sleep was called off)
    Refused,  // a call of ours failed; `error` is its one line
    LockedHint,  // the session's LockedHint changed to `locked` (its locker says so)
  };
  Kind kind;
  std::string error;
  bool locked = false;
};

class Logind : public BusClient<LogindEvent> {
 public:
  using Event = LogindEvent;

  // The session is `sessionId`'s (XDG_SESSION_ID; empty: this process's,
  // GetSessionByPID). Null and one line when there is no system bus or no
  // logind on it; the caller goes on without. A session that cannot be found
  // is no failure: HasSession() is false, NoSession() says why, and the sleep
  // delay still works.
  static std::unique_ptr<Logind> Connect(const std::string& sessionId, std::string& error);
  ~Logind();  // closes a held inhibitor

  bool HasSession() const { return !sessionPath_.empty(); }
  const std::string& SessionPath() const { return sessionPath_; }
  const std::string& NoSession() const { return noSession_; }
  // How long logind waits for a delay inhibitor before it sleeps anyway
  // (InhibitDelayMaxUSec; logind's default of 5 s when it does not say).
  std::chrono::microseconds InhibitDelayMax() const { return inhibitDelayMax_; }

  // With `want`, a delay inhibitor for sleep ("sleep", "drune", "Lock the
  // screen before sleep", "delay") is held from now on, but from
  // ReleaseSleepDelay() in a sleep until the wake after it; without, none.
  void WantSleepDelay(bool want);
  // Lets the sleep logind prepares go ahead (the screen is locked): the
  // inhibitor is closed, and a new one taken at the wake (at once when no
  // sleep is being prepared).
  void ReleaseSleepDelay();
  // Whether the inhibitor is held now (taking one is answered in a Dispatch()).
  bool HoldsSleepDelay() const { return inhibitor_ >= 0; }
  // Between Sleep and Wake.
  bool PreparingForSleep() const { return sleeping_; }

  // The session's LockedHint, so that logind (and loginctl) know it is locked.
  void SetLockedHint(bool locked);
  // Asks logind to lock the session (Session.Lock): it sends the session's
  // Lock signal to every locker of the session, this one included.
  void LockSession();

 private:
  explicit Logind(std::unique_ptr<Bus> bus) : BusClient(std::move(bus), "logind") {}
  bool FindSession(const std::string& sessionId, std::string& error);
  bool Watch(std::string& error);
  void TakeInhibitor();
  void Inhibited(BusMessage& reply, const std::string& error);
  void CloseInhibitor();
  void SessionCall(const char* member, const char* types, int value);
  void Refused(const std::string& error);  // named "logind: "
  void HintChanged(BusMessage& m);

  std::string sessionPath_;
  std::string noSession_;
  std::chrono::microseconds inhibitDelayMax_{5000000};
  BusSlot lock_, unlock_, sleep_, hint_;
  bool wantDelay_ = false;
  bool inhibiting_ = false;  // an Inhibit call is out
  int inhibitor_ = -1;
  bool sleeping_ = false;
  bool released_ = false;  // ReleaseSleepDelay() in this sleep
};

}  // namespace drune::platform

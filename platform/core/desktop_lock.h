// The desktop's own lock of the session, where the saver cannot lock it
// itself (GNOME, KDE: their compositors let no client lock): asked for once,
// it is in place when the desktop says the session is locked, and failed when
// it does not say so in time. The host's is logind's (Session.Lock, answered
// by the desktop's locker setting the session's LockedHint).
#pragma once

namespace drune::platform {

class DesktopLock {
 public:
  enum class State {
    kIdle,    // not asked for
    kAsked,   // asked for; the desktop has not locked yet
    kLocked,  // the desktop locked the session
    kFailed,  // it did not lock in time, or the request was refused
  };
  virtual ~DesktopLock() = default;
  // Asks the desktop to lock the session; again: nothing. Returns at once.
  virtual void Lock() = 0;
  virtual State Progress() = 0;
};

}  // namespace drune::platform

// The desktop's own lock through logind, for a saver on a Wayland
// compositor that cannot lock (GNOME, KDE): Session.Lock, which the
// desktop's locker answers by locking and setting the session's LockedHint.
// The saver hands the session over where it would ask for a password, and
// at once when it loses the compositor's activation; once the desktop has
// locked, the saver ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/desktop_lock.h"
#include "session/logind.h"

namespace drune::host {

class LogindDesktopLock final : public platform::DesktopLock {
 public:
  // How long the desktop may take to say the session is locked.
  static constexpr std::chrono::milliseconds kLimit{5000};

  explicit LogindDesktopLock(platform::Logind& logind) : logind_(logind) {}

  void Lock() override;
  State Progress() override;
  // What logind said (the host's wait reads logind's events).
  void Heard(const platform::Logind::Event& e);

 private:
  platform::Logind& logind_;
  State state_ = State::kIdle;
  std::chrono::steady_clock::time_point asked_;
};

}  // namespace drune::host

/*
 * Asks logind for one session lock and follows the answer: events passed to Heard and the time
 * limit checked in Progress settle it as locked or failed.
 */
#include "host/desktop_lock.h"

#include <cstdio>

namespace drune::host {

void LogindDesktopLock::Lock() {
  if (state_ != State::kIdle) return;
  logind_.LockSession();
  asked_ = std::chrono::steady_clock::now();
  state_ = State::kAsked;
}

platform::DesktopLock::State LogindDesktopLock::Progress() {
  // The limit is noticed only when this is called; a locked hint heard first still wins, however
  // late.
  if (state_ == State::kAsked && std::chrono::steady_clock::now() - asked_ > kLimit) {
    std::fprintf(stderr,
                 "drune: the desktop did not lock the session within %lld s of logind's request; "
                 "the saver's own prompt guards it from now on\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kLimit).count()));
    state_ = State::kFailed;
  }
  return state_;
}

void LogindDesktopLock::Heard(const platform::Logind::Event& e) {
  // Events before the request or after its outcome change nothing.
  if (state_ != State::kAsked) return;
  using Kind = platform::Logind::Event::Kind;
  if (e.kind == Kind::LockedHint && e.locked) state_ = State::kLocked;
  if (e.kind == Kind::Refused) {
    std::fprintf(stderr, "drune: %s; the saver's own prompt guards the session from now on\n",
                 e.error.c_str());
    state_ = State::kFailed;
  }
}

}  // namespace drune::host

// The clock of the timers and the caret: the backend's, standing still while
// the display shows nothing (the pump says when), so that what runs on it
// goes on after the dark from where it stopped, no period missed or made up.
// Everything else (input's times, the recording, --lock-after, the X hold)
// keeps the backend's own clock.
#pragma once

#include <cstdint>

#include "core/backend.h"

namespace drune::platform {

class TimerClock {
 public:
  explicit TimerClock(const Backend& backend) : backend_(backend) {}

  std::uint32_t Now() const { return (paused_ ? pausedAt_ : backend_.Now()) - stood_; }
  // A time of this clock on the backend's.
  std::uint32_t OnBackend(std::uint32_t at) const { return at + stood_; }

  // Stands still from now on while `dark`, and goes on once it is not.
  void Pause(bool dark) {
    if (dark == paused_) return;
    paused_ = dark;
    if (dark)
      pausedAt_ = backend_.Now();
    else
      stood_ += backend_.Now() - pausedAt_;
  }
  bool Paused() const { return paused_; }

 private:
  const Backend& backend_;
  bool paused_ = false;
  std::uint32_t pausedAt_ = 0;  // the backend's time when it stopped
  std::uint32_t stood_ = 0;     // how long it has stood still in all
};

}  // namespace drune::platform

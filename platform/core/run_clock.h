// A display backend's clock: milliseconds of real time since the run started.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace drune::platform {

class RunClock {
 public:
  void Restart() { start_ = std::chrono::steady_clock::now(); }
  std::uint32_t Now() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// How long a backend's wait may sleep: until the soonest of the times it must
// wake at, in milliseconds from `now` (at least 1); -1 while none was given.
class WakeUp {
 public:
  explicit WakeUp(std::uint32_t now) : now_(now) {}
  // True when `at` has come already.
  bool Passed(std::uint32_t at) const { return static_cast<std::int32_t>(at - now_) <= 0; }
  void At(std::uint32_t at) {
    const int ms = std::max<std::int32_t>(1, static_cast<std::int32_t>(at - now_));
    ms_ = ms_ < 0 ? ms : std::min(ms_, ms);
  }
  int Ms() const { return ms_; }

 private:
  std::uint32_t now_;
  int ms_ = -1;
};

}  // namespace drune::platform

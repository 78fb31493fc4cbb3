// The handles of one kind (windows, menus): fresh ones in order while the
// range lasts, then the one freed longest ago. A stale copy of a handle
// (the module's, a message's) reaches a new owner only after every other
// free handle has been handed out, and a run of any length never runs out
// while handles are given back.
#pragma once

#include <cstdint>
#include <deque>

namespace drune::platform {

class HandlePool {
 public:
  // Handles `first`, `first + step`, ... below `end`.
  HandlePool(std::uint16_t first, std::uint16_t step, std::uint32_t end)
      : next_(first), step_(step), end_(end) {}

  // 0 when every handle is taken.
  std::uint16_t Take() {
    if (next_ < end_) {
      const auto h = static_cast<std::uint16_t>(next_);
      next_ += step_;
      return h;
    }
    if (freed_.empty()) return 0;
    const std::uint16_t h = freed_.front();
    freed_.pop_front();
    return h;
  }
  // Only a handle Take gave out and nobody holds any more.
  void Give(std::uint16_t h) { freed_.push_back(h); }

 private:
  std::uint32_t next_;
  std::uint32_t step_;
  std::uint32_t end_;
  std::deque<std::uint16_t> freed_;
};

}  // namespace drune::platform

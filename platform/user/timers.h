// Timers on the timer clock (timer_clock.h: the backend's, standing still
// while the display is dark). A timer fires at `due`, then due += period; on a
// real clock periods already past coalesce into one message. None fires while
// the clock stands still.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/trace.h"
#include "drune/win16.h"
#include "user/message_queue.h"
#include "user/timer_clock.h"
#include "user/window_tree.h"

namespace drune::platform {

class Timers {
 public:
  Timers(const WindowTree& tree, const MessageQueue& queue, const TimerClock& clock, Trace& trace);

  UINT Set(HWND hwnd, UINT id, UINT ms);
  BOOL Kill(HWND hwnd, UINT id);
  // A window is destroyed: its timers go, untraced.
  void KillAll(HWND hwnd);
  // The WM_TIMER of the timer due first; false when none is due.
  bool Take(MSG& msg);
  // When the first is due, on the backend's clock; none while the clock
  // stands still.
  std::optional<std::uint32_t> NextDue() const;
  // WM_TIMER messages made so far: the run's ticks.
  std::uint64_t Fired() const { return fired_; }

 private:
  struct Timer {
    HWND hwnd;
    UINT id;
    std::uint32_t period;
    std::uint32_t due;
  };

  const WindowTree& tree_;
  const MessageQueue& queue_;
  const TimerClock& clock_;
  Trace& trace_;
  std::vector<Timer> timers_;
  std::uint64_t fired_ = 0;
};

}  // namespace drune::platform

/*
 * Keeps a flat list of timers and turns the one due first into a WM_TIMER message on request. Set
 * and Kill edit the list by window and id. Take polls it and moves the chosen timer on, and
 * NextDue tells a waiting caller when to poll again. Due times are on the timer clock, so Take and
 * NextDue both give nothing while it is paused.
 */
#include "user/timers.h"

#include <algorithm>
#include <string>

namespace drune::platform {

Timers::Timers(const WindowTree& tree, const MessageQueue& queue, const TimerClock& clock,
               Trace& trace)
    : tree_(tree), queue_(queue), clock_(clock), trace_(trace) {}

UINT Timers::Set(HWND hwnd, UINT id, UINT ms) {
  if (hwnd != 0 && tree_.Find(hwnd) == nullptr) return 0;
  // With a period of 0, due would never move past now, and the timer would be due again at every
  // Take.
  const std::uint32_t period = std::max<std::uint32_t>(1, ms);
  const std::uint32_t now = clock_.Now();
  // Setting an existing timer again replaces it and restarts its period.
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
                timers_.end());
  timers_.push_back({hwnd, id, period, now + period});
  trace_.Event("timer-set", "hwnd=" + Trace::Hex4(hwnd) + " id=" + std::to_string(id) +
                                " ms=" + std::to_string(ms));
  return id != 0 ? id : 1;
}

BOOL Timers::Kill(HWND hwnd, UINT id) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers_.end()) return FALSE;
  timers_.erase(it);
  trace_.Event("timer-kill", "hwnd=" + Trace::Hex4(hwnd) + " id=" + std::to_string(id));
  return TRUE;
}

void Timers::KillAll(HWND hwnd) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd; }),
                timers_.end());
}

bool Timers::Take(MSG& msg) {
  if (clock_.Paused()) return false;
  const std::uint32_t now = clock_.Now();
  Timer* due = nullptr;
  for (Timer& t : timers_)
    if (t.due <= now && (due == nullptr || t.due < due->due)) due = &t;
  if (due == nullptr) return false;
  msg = queue_.Stamp(due->hwnd, WM_TIMER, static_cast<WPARAM>(due->id), 0);
  ++fired_;
  // With due 1000, period 100 and now 1350, due becomes 1100, which is still past, so the next
  // line makes it 1450.
  due->due += due->period;
  // Late periods on a real clock coalesce into one message.
  if (due->due <= now) due->due = now + due->period;
  return true;
}

std::optional<std::uint32_t> Timers::NextDue() const {
  std::optional<std::uint32_t> best;
  if (clock_.Paused()) return best;
  for (const Timer& t : timers_)
    if (!best || t.due < *best) best = t.due;
  if (best) best = clock_.OnBackend(*best);
  return best;
}

}  // namespace drune::platform

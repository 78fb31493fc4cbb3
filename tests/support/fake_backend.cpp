/*
 * Plays scripted steps against a simulated clock that moves only inside Wait, so timers and input
 * interleave the same way on each run.
 */
#include "support/fake_backend.h"

namespace drune::platform::testing {

std::optional<InputEvent> FakeBackend::Wait(std::optional<std::uint32_t> deadline) {
  ++waits;
  bool poll = deadline && *deadline <= now;
  if (!steps.empty()) {
    Step& front = steps.front();
    // A poll, whose deadline has already passed, takes only an event without a time; other steps
    // stay queued.
    if (poll && !(front.event && !front.at)) return std::nullopt;
    if (front.at && *front.at > now) {
      // Time passes up to the step, timers firing on the way.
      now = deadline && *deadline < *front.at ? std::min(*deadline + lateBy, *front.at)
                                              : *front.at;
      return std::nullopt;
    }
    Step s = std::move(front);
    steps.pop_front();
    if (s.action) s.action();
    return s.event;
  }
  if (poll) return std::nullopt;
  if (!deadline || *deadline > limit) {
    InputEvent stop;
    stop.kind = InputEvent::Kind::Stop;
    stop.status = 3;
    return stop;
  }
  now = std::max(now, *deadline + lateBy);
  return std::nullopt;
}

}  // namespace drune::platform::testing

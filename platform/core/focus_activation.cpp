/*
 * Turns polled focus states into one event per change of activation; lostAt_ is set only while
 * active without the focus.
 */
#include "core/focus_activation.h"

namespace drune::platform {

std::optional<InputEvent> FocusActivation::Check(bool focused, std::uint32_t now) {
  InputEvent out;
  if (focused) {
    focusedOnce_ = true;
    lostAt_.reset();
    if (active_) return std::nullopt;
    active_ = true;
    out.kind = InputEvent::Kind::AppActivate;
    return out;
  }
  if (!active_) return std::nullopt;
  if (!lostAt_) lostAt_ = now;
  // Unsigned subtraction holds across the clock's wrap: lost at 4294967290, now 10, makes 16 ms.
  if (now - *lostAt_ < Wait()) return std::nullopt;
  lostAt_.reset();
  active_ = false;
  out.kind = InputEvent::Kind::AppDeactivate;
  return out;
}

std::optional<std::uint32_t> FocusActivation::DueAt() const {
  if (!lostAt_) return std::nullopt;
  return *lostAt_ + Wait();
}

}  // namespace drune::platform

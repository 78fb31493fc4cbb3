#include "core/focus_activation.h"

namespace drune::platform {

std::optional<InputEvent> FocusActivation::Check(bool focused, std::uint32_t now) {
  InputEvent out;
  if (focused) {
    lostAt_.reset();
    if (active_) return std::nullopt;
    active_ = true;
    out.kind = InputEvent::Kind::AppActivate;
    return out;
  }
  if (!active_) return std::nullopt;
  if (!lostAt_) lostAt_ = now;
  if (now - *lostAt_ < settleMs_) return std::nullopt;
  lostAt_.reset();
  active_ = false;
  out.kind = InputEvent::Kind::AppDeactivate;
  return out;
}

std::optional<std::uint32_t> FocusActivation::DueAt() const {
  if (!lostAt_) return std::nullopt;
  return *lostAt_ + settleMs_;
}

}  // namespace drune::platform

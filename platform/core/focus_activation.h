// The application's activation from the keyboard focus of its windows on a
// display: active while one of them has it, deactivated once the focus has
// been away from all of them for `settleMs` (the time it takes to pass from
// one of them to another; 0 where there is only one). Until one of them
// first has it, the wait is `firstMs`: a display under load takes its time
// to give new windows the focus.
#pragma once

#include <cstdint>
#include <optional>

#include "core/backend.h"

namespace drune::platform {

class FocusActivation {
 public:
  explicit FocusActivation(std::uint32_t settleMs) : FocusActivation(settleMs, settleMs) {}
  FocusActivation(std::uint32_t settleMs, std::uint32_t firstMs)
      : settleMs_(settleMs), firstMs_(firstMs) {}
  // `focused`: whether one of the windows has the keyboard focus now. The
  // activation's change, if any.
  std::optional<InputEvent> Check(bool focused, std::uint32_t now);
  // When a loss of the focus comes to count, while one is waiting to.
  std::optional<std::uint32_t> DueAt() const;

 private:
  std::uint32_t Wait() const { return focusedOnce_ ? settleMs_ : firstMs_; }

  std::uint32_t settleMs_;
  std::uint32_t firstMs_;
  bool focusedOnce_ = false;
  bool active_ = true;
  std::optional<std::uint32_t> lostAt_;
};

}  // namespace drune::platform

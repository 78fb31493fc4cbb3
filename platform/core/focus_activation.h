// The application's activation from the keyboard focus of its windows on a
// display: active while one of them has it, deactivated once the focus has
// been away from all of them for `settleMs` (the time it takes to pass from
// one of them to another; 0 where there is only one).
#pragma once

#include <cstdint>
#include <optional>

#include "core/backend.h"

namespace drune::platform {

class FocusActivation {
 public:
  explicit FocusActivation(std::uint32_t settleMs) : settleMs_(settleMs) {}
  // `focused`: whether one of the windows has the keyboard focus now. The
  // activation's change, if any.
  std::optional<InputEvent> Check(bool focused, std::uint32_t now);
  // When a loss of the focus comes to count, while one is waiting to.
  std::optional<std::uint32_t> DueAt() const;

 private:
  std::uint32_t settleMs_;
  bool active_ = true;
  std::optional<std::uint32_t> lostAt_;
};

}  // namespace drune::platform

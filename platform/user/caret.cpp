/*
 * Keeps one caret's owner, blink phase and next toggle time; it shows and blinks only while its
 * owner is visible and has the focus.
 */
#include "user/caret.h"

namespace drune::platform {

Caret::Caret(const WindowTree& tree, const Activation& activation, Painting& painting,
             const TimerClock& clock)
    : tree_(tree), activation_(activation), painting_(painting), clock_(clock) {}

void Caret::Create(HWND hwnd) {
  owner_ = hwnd;
  on_ = true;
  next_ = clock_.Now() + kBlinkMs;
}

void Caret::Destroy(HWND hwnd) {
  // Another window may have taken the caret since; its ownership must survive.
  if (owner_ == hwnd) owner_ = 0;
}

bool Caret::Showing() const {
  if (owner_ == 0 || owner_ != activation_.Focus()) return false;
  const Window* w = tree_.Find(owner_);
  return w != nullptr && tree_.IsVisible(*w);
}

bool Caret::Blink() {
  if (!Showing() || clock_.Paused()) return false;
  const std::uint32_t now = clock_.Now();
  if (now < next_) return false;
  on_ = !on_;
  // Counted from now, not from the missed deadline, so a late call toggles once instead of
  // catching up.
  next_ = now + kBlinkMs;
  painting_.Invalidate(owner_, false);
  return true;
}

std::optional<std::uint32_t> Caret::NextBlink() const {
  if (!Showing() || clock_.Paused()) return std::nullopt;
  return clock_.OnBackend(next_);
}

}  // namespace drune::platform

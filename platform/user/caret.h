// The caret: one window of the focus may own it (an edit field); it blinks
// every 500 ms on the timer clock while its owner holds the focus (so not
// while the display is dark).
#pragma once

#include <cstdint>
#include <optional>

#include "user/activation.h"
#include "user/painting.h"
#include "user/timer_clock.h"
#include "user/window_tree.h"

namespace drune::platform {

class Caret {
 public:
  static constexpr std::uint32_t kBlinkMs = 500;

  Caret(const WindowTree& tree, const Activation& activation, Painting& painting,
        const TimerClock& clock);

  // The caret shows (on) in `hwnd` from now, and blinks from there.
  void Create(HWND hwnd);
  void Destroy(HWND hwnd);
  // The caret is drawn in `hwnd` now.
  bool On(HWND hwnd) const { return Showing() && owner_ == hwnd && on_; }
  // Toggles the caret when its time has come; false when nothing changed.
  bool Blink();
  // When the caret blinks next, on the backend's clock; nothing while it does
  // not show or the clock stands still.
  std::optional<std::uint32_t> NextBlink() const;

 private:
  bool Showing() const;

  const WindowTree& tree_;
  const Activation& activation_;
  Painting& painting_;
  const TimerClock& clock_;
  HWND owner_ = 0;
  bool on_ = true;
  std::uint32_t next_ = 0;
};

}  // namespace drune::platform

// The caret: one window of the focus may own it (an edit field); it blinks
// every 500 ms on the backend's clock while its owner holds the focus.
#pragma once

#include <cstdint>
#include <optional>

#include "core/backend.h"
#include "user/activation.h"
#include "user/painting.h"
#include "user/window_tree.h"

namespace drune::platform {

class Caret {
 public:
  static constexpr std::uint32_t kBlinkMs = 500;

  Caret(const WindowTree& tree, const Activation& activation, Painting& painting,
        const Backend& clock);

  // The caret shows (on) in `hwnd` from now, and blinks from there.
  void Create(HWND hwnd);
  void Destroy(HWND hwnd);
  // The caret is drawn in `hwnd` now.
  bool On(HWND hwnd) const { return Showing() && owner_ == hwnd && on_; }
  // Toggles the caret when its time has come; false when nothing changed.
  bool Blink();
  // When the caret blinks next; nothing while it does not show.
  std::optional<std::uint32_t> NextBlink() const;

 private:
  bool Showing() const;

  const WindowTree& tree_;
  const Activation& activation_;
  Painting& painting_;
  const Backend& clock_;
  HWND owner_ = 0;
  bool on_ = true;
  std::uint32_t next_ = 0;
};

}  // namespace drune::platform

// Activation and the keyboard focus. Before another window becomes active the
// active one gets WM_NCACTIVATE(0); an answer of 0 refuses, unless the window
// is going away. Then WM_ACTIVATE(0) to the old window, WM_NCACTIVATE(1) and
// WM_ACTIVATE(1) to the new one, whose WM_ACTIVATE places the focus. The
// application as a whole is (de)activated when another application takes or
// gives back the display's activation.
#pragma once

#include "drune/win16.h"
#include "user/message_queue.h"
#include "user/window_tree.h"

namespace drune::platform {

class Activation {
 public:
  Activation(WindowTree& tree, MessageQueue& queue);

  HWND Active() const { return active_; }
  HWND Focus() const { return focus_; }

  // Makes `hwnd`'s top-level window active; `force`: the old one cannot refuse.
  void ActivateTop(HWND hwnd, bool force);
  HWND SetActiveWindow(HWND hwnd);
  // Activates the window's top-level window first when needed; 0 when refused.
  HWND SetFocus(HWND hwnd);
  // The window to activate when `leaving` goes: its owner, else the top one.
  HWND NextCandidate(HWND leaving) const;
  // Another application takes (false) or gives back (true) the activation.
  void AppActivate(bool active);
  // A window is destroyed: it no longer holds the focus, without messages.
  void Forget(HWND hwnd);

 private:
  void Deactivate();

  WindowTree& tree_;
  MessageQueue& queue_;
  HWND focus_ = 0;
  HWND active_ = 0;
  bool appActive_ = true;
};

}  // namespace drune::platform

/*
 * Tracks the active window and the focus and announces changes by sending messages. A handler may
 * destroy windows or move the activation again while a send is running, so the code looks at the
 * window, active_ or focus_ afresh before it goes on. Setting the focus may first activate a
 * window, and losing the active window clears the focus.
 */
#include "user/activation.h"

#include <vector>

namespace drune::platform {

Activation::Activation(WindowTree& tree, MessageQueue& queue) : tree_(tree), queue_(queue) {}

HWND Activation::NextCandidate(HWND leaving) const {
  auto usable = [](const Window* c) {
    return c != nullptr && !c->destroying && c->Visible() && c->Enabled();
  };
  const Window* w = tree_.Find(leaving);
  if (w != nullptr && w->owner != 0) {
    const Window* o = tree_.Find(w->owner);
    if (usable(o)) return o->hwnd;
  }
  for (HWND h : tree_.ZOrder())
    if (h != leaving && usable(tree_.Find(h))) return h;
  return 0;
}

void Activation::ActivateTop(HWND hwnd, bool force) {
  if (hwnd == active_) return;
  const WindowRef old = tree_.Ref(active_);
  if (old) {
    const LRESULT allow = queue_.Send(old.hwnd(), WM_NCACTIVATE, FALSE, 0);
    // old is tested again because the window may have been destroyed while answering, and then its
    // 0 is no refusal.
    if (allow == 0 && !force && old) return;  // refused
    if (old) queue_.Send(old.hwnd(), WM_ACTIVATE, WA_INACTIVE, MAKELONG(hwnd, 0));
  }
  // The messages above may have destroyed the new window; then no window becomes active.
  if (hwnd != 0 && tree_.Find(hwnd) == nullptr) hwnd = 0;
  active_ = hwnd;
  if (hwnd == 0) {
    if (focus_ != 0) SetFocus(0);
    return;
  }
  tree_.Raise(hwnd);
  queue_.Send(hwnd, WM_NCACTIVATE, TRUE, 0);
  // Skipped if the handler of WM_NCACTIVATE activated another window.
  if (active_ == hwnd) queue_.Send(hwnd, WM_ACTIVATE, WA_ACTIVE, MAKELONG(old.hwnd(), 0));
}

HWND Activation::SetActiveWindow(HWND hwnd) {
  const HWND old = active_;
  const HWND top = tree_.TopLevelOf(hwnd);
  if (top == 0) return 0;
  ActivateTop(top, false);
  // The previous window is returned even if it refused to give way.
  return old;
}

HWND Activation::SetFocus(HWND hwnd) {
  HWND old = focus_;
  if (hwnd == 0) {
    focus_ = 0;
    if (tree_.Find(old) != nullptr) queue_.Send(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  if (tree_.Find(hwnd) == nullptr) return 0;
  const HWND top = tree_.TopLevelOf(hwnd);
  if (top != active_) {
    ActivateTop(top, false);
    if (active_ != top) return 0;
    // Handling WM_ACTIVATE may have moved the focus, so the old value is read again.
    old = focus_;
  }
  if (focus_ == hwnd) return old;
  focus_ = hwnd;
  if (tree_.Find(old) != nullptr) queue_.Send(old, WM_KILLFOCUS, hwnd, 0);
  if (focus_ == hwnd && tree_.Find(hwnd) != nullptr) queue_.Send(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

void Activation::AppActivate(bool active) {
  if (active == appActive_) return;
  appActive_ = active;
  // Copied, since handlers may change the order during the loop.
  const std::vector<HWND> tops = tree_.ZOrder();
  for (HWND h : tops)
    if (tree_.Find(h) != nullptr) queue_.Send(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
  if (active) {
    if (active_ == 0) {
      const HWND next = NextCandidate(0);
      if (next != 0) ActivateTop(next, false);
    }
  } else {
    Deactivate();
  }
}

void Activation::Deactivate() {
  const WindowRef old = tree_.Ref(active_);
  if (old.hwnd() == 0) return;
  const LRESULT allow = queue_.Send(old.hwnd(), WM_NCACTIVATE, FALSE, 0);
  if (allow == 0) return;
  if (old) queue_.Send(old.hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  if (active_ == old.hwnd()) {
    active_ = 0;
    if (focus_ != 0) SetFocus(0);
  }
}

void Activation::Forget(HWND hwnd) {
  if (focus_ == hwnd) focus_ = 0;
}

}  // namespace drune::platform

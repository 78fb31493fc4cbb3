/*
 * Tracks the cursor's position and visibility and holds the display's input while a window covers
 * the screen. Recompute derives the hold and the visibility from the window tree, so it has to run
 * after windows change. The backend is told only when either value differs from the last one.
 */
#include "user/cursor.h"

#include <algorithm>

namespace drune::platform {

Cursor::Cursor(Backend& backend, const WindowTree& tree) : backend_(backend), tree_(tree) {
  const Rect& p = tree_.Primary();
  pos_ = {p.left + p.Width() / 2, p.top + p.Height() / 2};
}

void Cursor::Place(int x, int y) {
  const Rect& s = tree_.Screen();
  // Right and bottom edges are exclusive: on a screen from 0 to 640, x = 700 becomes 639. The max
  // keeps the bounds in order for an empty screen, as clamp requires.
  pos_ = {std::clamp(x, s.left, std::max(s.left, s.right - 1)),
          std::clamp(y, s.top, std::max(s.top, s.bottom - 1))};
}

bool Cursor::MoveTo(int x, int y) {
  const Point was = pos_;
  Place(x, y);
  return !(pos_ == was);
}

void Cursor::Show(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  backend_.ShowCursor(shown);
}

HCURSOR Cursor::Set(HCURSOR cursor) {
  const HCURSOR old = shown_ ? 1 : 0;
  Show(cursor != 0);
  return old;
}

HWND Cursor::Holder() const {
  const Rect& screen = tree_.Screen();
  for (HWND h : tree_.ZOrder()) {
    const Window* t = tree_.Find(h);
    if (t != nullptr && t->Visible() && (t->exStyle & WS_EX_TOPMOST) != 0 &&
        t->rect().Intersect(screen) == screen)
      return h;
  }
  return 0;
}

void Cursor::Recompute() {
  const bool grab = Holder() != 0;
  if (grab != grabbed_) {
    grabbed_ = grab;
    backend_.GrabInput(grab);
  }
  const Window* w = tree_.Find(tree_.WindowAt(pos_));
  bool shown = w == nullptr || w->cls->cursor != 0;
  // Over a disabled window the cursor stays as it was, shown or hidden.
  if (w != nullptr && !w->Enabled()) shown = shown_;
  Show(shown);
}

}  // namespace drune::platform

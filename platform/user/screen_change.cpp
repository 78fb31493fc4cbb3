/*
 * Fits the desktop and its windows to a new display size. Follow resizes the screen, gives the
 * tree its new monitor layout, fills the frame with the desktop colour, and then moves or
 * invalidates each top-level window.
 */
#include "user/screen_change.h"

#include <algorithm>
#include <vector>

#include "look/colors.h"

namespace drune::platform {

ScreenChange::ScreenChange(WindowTree& tree, Screen& screen, Backend& backend,
                           WindowLifecycle& windows, Painting& painting, Cursor& cursor)
    : tree_(tree), screen_(screen), backend_(backend), windows_(windows), painting_(painting),
      cursor_(cursor) {}

void ScreenChange::Follow(int width, int height) {
  // Nonsense from a backend is no size.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Copied before SetScreen replaces the layout, as the windows are compared with the old areas
  // below.
  const Rect oldDesktop = tree_.Screen(), oldPrimary = tree_.Primary();
  const Point cursor = cursor_.Position();
  screen_.Resize(width, height);
  tree_.SetScreen(DesktopLayout::Of(screen_.Bounds(), backend_.Monitors()));
  cursor_.Place(cursor.x, cursor.y);

  // The new frame holds nothing yet: the desktop shows until windows paint.
  const Region all(screen_.Bounds());
  screen_.Paint(all).Fill(screen_.Bounds(), look::kDesktop);
  // A copy, so the loop does not depend on the tree's list while windows move.
  const std::vector<HWND> windows = tree_.ZOrder();
  for (HWND h : windows) {
    const Window* w = tree_.Find(h);
    if (w == nullptr) continue;
    const Rect r = w->rect();
    // A window that exactly covered the old desktop or primary monitor grows or shrinks with it:
    // 640x480 at the origin becomes 800x600 when the desktop does. The desktop is tested first, so
    // it wins where both areas were equal.
    const Rect* cover = r == oldDesktop ? &tree_.Screen() : r == oldPrimary ? &tree_.Primary() : nullptr;
    if (cover != nullptr && !(*cover == r)) {
      windows_.Move(h, cover->left, cover->top, cover->Width(), cover->Height());
    } else if (w->Visible()) {
      painting_.Invalidate(h, true);
    }
  }
}

}  // namespace drune::platform

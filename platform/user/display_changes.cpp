/*
 * Carries size and position changes from the display into the window tree, and the visible
 * top-level windows back to the backend. Positions from the backend are screen pixels and are
 * converted here to the tree's coordinates. Moving a window can run module code, so Follow finds
 * each window again by its handle.
 */
#include "user/display_changes.h"

#include <algorithm>
#include <vector>

#include "look/colors.h"
#include "look/frame.h"

namespace drune::platform {

DisplayChanges::DisplayChanges(WindowTree& tree, Screen& screen, Backend& backend,
                               WindowLifecycle& windows, Painting& painting, Cursor& cursor)
    : tree_(tree), screen_(screen), backend_(backend), windows_(windows), painting_(painting),
      cursor_(cursor) {}

void DisplayChanges::Follow(int width, int height) {
  // Nonsense from a backend is no size.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Copied before SetScreen replaces them, to tell later which windows covered the old screen.
  const Rect oldDesktop = tree_.Screen(), oldPrimary = tree_.Primary();
  const Point cursor = cursor_.Position();
  screen_.Resize(width, height);
  tree_.SetScreen(DesktopLayout::Of(screen_.Bounds(), backend_.Monitors()));
  cursor_.Place(cursor.x, cursor.y);

  // The new frame holds nothing yet: the desktop shows until windows paint.
  const Region all(screen_.Bounds());
  screen_.Paint(all).Fill(screen_.Bounds(), look::kDesktop);
  // A copy of the order, as Move can run module code that changes it during the loop.
  const std::vector<HWND> windows = tree_.ZOrder();
  for (HWND h : windows) {
    const Window* w = tree_.Find(h);
    if (w == nullptr) continue;
    const Rect r = w->rect();
    // Only an exact match counts as covering. When a 640 by 480 desktop grows to 800 by 600, a
    // window of 640 by 480 at its origin grows too, while one 639 wide keeps its size and is only
    // repainted.
    const Rect* cover = r == oldDesktop ? &tree_.Screen() : r == oldPrimary ? &tree_.Primary() : nullptr;
    if (cover != nullptr && !(*cover == r)) {
      windows_.Move(h, cover->left, cover->top, cover->Width(), cover->Height());
    } else if (w->Visible()) {
      painting_.Invalidate(h, true);
    }
  }
}

void DisplayChanges::Moved(HWND hwnd, int x, int y) {
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr || w->parent != 0) return;
  const Point to = tree_.FromPixels({x, y});
  const Rect r = w->rect();
  // A position the tree already has causes no move, and so no needless WM_MOVE.
  if (r.left == to.x && r.top == to.y) return;
  windows_.Move(hwnd, to.x, to.y, r.Width(), r.Height());
}

void DisplayChanges::Sync() {
  if (!backend_.ShowsTopLevels()) return;
  now_.clear();
  for (HWND h : tree_.ZOrder()) {
    const Window* w = tree_.Find(h);
    if (w == nullptr || !w->Visible()) continue;
    // The caption right of the system-menu box moves the window.
    const Rect r = w->rect();
    Rect caption = look::CaptionRect(r, w->style(), w->exStyle, tree_.Frames());
    if (!caption.Empty() && (w->style() & WS_SYSMENU) != 0)
      caption.left = look::SysMenuRect(r, w->style(), w->exStyle, tree_.Frames()).right;
    now_.push_back({h, w->owner, tree_.ToPixels(r), w->text,
                    caption.Empty() ? Rect{} : caption.Offset(-r.left, -r.top)});
  }
  if (now_ == told_) return;
  // The swap keeps the storage of both lists for the next call.
  told_.swap(now_);
  backend_.TopLevels(told_);
}

}  // namespace drune::platform

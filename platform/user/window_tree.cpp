/*
 * Stores windows by handle and answers where they are, which is on top and what part of them
 * shows. A record passes through Add, Link, Unlink and Erase in that order; relations are kept as
 * handles and resolved through Find. Changes to the stacking, a style, a rectangle or the screen
 * raise a generation counter, and VisibleRegion recomputes a window's cached region when its
 * number is out of date.
 */
#include "user/window_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "look/frame.h"

namespace drune::platform {

WindowRef::WindowRef(const WindowTree& tree, HWND hwnd) : tree_(&tree), hwnd_(hwnd) {
  const Window* w = tree.Find(hwnd);
  // Serials start at 1, so a reference made on no window keeps 0 and stays empty even if a window
  // gets the handle later.
  serial_ = w != nullptr ? w->serial() : 0;
}

Window* WindowRef::get() const {
  const Window* w = tree_->Find(hwnd_);
  return w != nullptr && w->serial() == serial_ ? const_cast<Window*>(w) : nullptr;
}

Window* WindowRef::operator->() const {
  Window* w = get();
  if (w == nullptr) {
    std::fprintf(stderr, "drune: window 0x%04X used after it was destroyed\n", hwnd_);
    std::abort();
  }
  return w;
}

DesktopLayout DesktopLayout::Of(const Rect& pixels, const std::vector<Rect>& monitors) {
  // The primary monitor's top-left is 0,0.
  const Rect primary = monitors.empty() ? pixels : monitors.front().Intersect(pixels);
  // Shifts both rectangles so that the primary starts at 0,0. With pixels 0 to 3840 wide and the
  // primary at 1920 to 3840, the desktop becomes -1920 to 1920 and the primary 0 to 1920.
  return {pixels.Offset(-primary.left, -primary.top), primary.Offset(-primary.left, -primary.top)};
}

WindowTree::WindowTree(Rect desktop, Rect primary, const look::FrameMetrics& frames)
    : screen_(desktop), primary_(primary), frames_(frames) {}

void WindowTree::SetScreen(const DesktopLayout& layout) {
  screen_ = layout.desktop;
  primary_ = layout.primary;
  Changed();
}

Window* WindowTree::Find(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

const Window* WindowTree::Find(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

Window* WindowTree::Add(const WindowClass& cls, DWORD style, const Rect& rect) {
  const HWND hwnd = handles_.Take();
  if (hwnd == 0) return nullptr;
  auto w = std::make_unique<Window>();
  w->hwnd = hwnd;
  w->serial_ = ++serials_;
  w->cls = &cls;
  w->style_ = style;
  w->rect_ = rect;
  Window* raw = w.get();
  // The map holds pointers to the records, so a Window's address stays the same while the map
  // grows.
  windows_.emplace(raw->hwnd, std::move(w));
  return raw;
}

// With WS_CHILD and a parent that exists, the window becomes a child. Otherwise the handle gives
// the owner, taken as its top-level window: a popup made with a dialog's button as parent is owned
// by the dialog.
void WindowTree::Link(Window& w, HWND parent) {
  if (Window* p = parent != 0 && (w.style_ & WS_CHILD) != 0 ? Find(parent) : nullptr) {
    w.parent = parent;
    p->children.push_back(w.hwnd);
  } else {
    w.owner = parent != 0 ? TopLevelOf(parent) : 0;
    // New top-level windows go to the top of their band; owned ones above their owner.
    zorder_.insert(zorder_.begin(), w.hwnd);
    Raise(w.hwnd);
  }
  Changed();
}

// Leaves the window's parent, owner and children fields as they are; the record stays reachable
// through Find until Erase.
void WindowTree::Unlink(Window& w) {
  if (w.parent == 0) {
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), w.hwnd), zorder_.end());
  } else if (Window* p = Find(w.parent)) {
    p->children.erase(std::remove(p->children.begin(), p->children.end(), w.hwnd),
                      p->children.end());
  }
  Changed();
}

void WindowTree::Erase(HWND hwnd) {
  // The handle goes back only if a record was removed, so a repeated call cannot return it twice.
  if (windows_.erase(hwnd) != 0) handles_.Give(hwnd);
  Changed();
}

void WindowTree::SetStyle(Window& w, DWORD style) {
  if (w.style_ == style) return;
  w.style_ = style;
  Changed();
}

void WindowTree::SetRect(Window& w, const Rect& rect) {
  // The shift comes from the top-left corner alone: a move from 100,100 to 130,90 shifts all
  // descendants by 30,-10, and a pure resize leaves them in place. Owned windows are not moved.
  const int dx = rect.left - w.rect_.left;
  const int dy = rect.top - w.rect_.top;
  w.rect_ = rect;
  std::vector<HWND> stack(w.children.begin(), w.children.end());
  while (!stack.empty()) {
    Window* c = Find(stack.back());
    stack.pop_back();
    if (c == nullptr) continue;
    c->rect_ = c->rect_.Offset(dx, dy);
    stack.insert(stack.end(), c->children.begin(), c->children.end());
  }
  Changed();
}

bool WindowTree::IsVisible(const Window& w) const {
  const Window* p = &w;
  while (p != nullptr) {
    if (!p->Visible()) return false;
    // The chain follows parents, not owners, so hiding an owner does not count here.
    p = p->parent != 0 ? Find(p->parent) : nullptr;
  }
  return true;
}

HWND WindowTree::TopLevelOf(HWND hwnd) const {
  const Window* w = Find(hwnd);
  while (w != nullptr && w->parent != 0) {
    const Window* p = Find(w->parent);
    if (p == nullptr) break;
    w = p;
  }
  return w != nullptr ? w->hwnd : 0;
}

Rect WindowTree::ClientRect(const Window& w) const {
  return look::ClientRect(w.rect_, w.style_, w.exStyle, frames_);
}

void WindowTree::Raise(HWND hwnd) {
  const Window* w = Find(hwnd);
  if (w == nullptr || w->parent != 0) return;
  auto topBand = [&](HWND h) {
    const Window* x = Find(h);
    // The guard ends the walk after 64 windows, even if owners formed a loop.
    for (int guard = 0; x != nullptr && guard < 64; ++guard) {
      if ((x->exStyle & WS_EX_TOPMOST) != 0) return true;
      x = x->owner != 0 ? Find(x->owner) : nullptr;
    }
    return false;
  };
  auto ownedBy = [&](HWND h, HWND owner) {
    const Window* x = Find(h);
    for (int guard = 0; x != nullptr && guard < 64; ++guard) {
      if (x->owner == owner) return true;
      x = x->owner != 0 ? Find(x->owner) : nullptr;
    }
    return false;
  };
  // The old index, compared with the new one at the end. The other windows keep their order, so an
  // equal index means nothing changed and the cached regions stay valid.
  const auto was = std::find(zorder_.begin(), zorder_.end(), hwnd) - zorder_.begin();
  zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), hwnd), zorder_.end());
  const bool top = topBand(hwnd);
  // The first position below every window of a higher band and every window it owns.
  std::size_t pos = 0;
  // With T topmost, D owned by W, then A and W, raising W leaves T, D, A in the list. T and D are
  // passed, A stops the search, and the result is T, D, W, A.
  while (pos < zorder_.size()) {
    const HWND other = zorder_[pos];
    if ((topBand(other) && !top) || ownedBy(other, hwnd)) {
      ++pos;
      continue;
    }
    break;
  }
  zorder_.insert(zorder_.begin() + static_cast<std::ptrdiff_t>(pos), hwnd);
  if (static_cast<std::ptrdiff_t>(pos) != was) Changed();
}

HWND WindowTree::WindowAt(Point p) const {
  for (HWND h : zorder_) {
    const Window* w = Find(h);
    if (w == nullptr || !w->Visible() || !w->rect_.Contains(p)) continue;
    for (bool found = true; found;) {
      found = false;
      // Later children lie on top, so the list is read backwards. A hidden or disabled child is
      // passed over and the point may fall to a sibling or the parent.
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        const Window* c = Find(*it);
        if (c != nullptr && c->Visible() && c->Enabled() && c->rect_.Contains(p)) {
          w = c;
          found = true;
          break;
        }
      }
    }
    return w->hwnd;
  }
  return 0;
}

// Computes in the platform's coordinates and converts to screen pixels at the end. The result
// lives in the window's record, so the reference ends with the window and its content may change
// at the next call.
const Region& WindowTree::VisibleRegion(const Window& w, bool whole) {
  const int k = whole ? 1 : 0;
  Region& out = w.visible_[k];
  if (w.visibleAt_[k] == generation_) return out;
  // Marked before the early returns, so an empty result is cached as well. The generation starts
  // at 1 and a new window's mark at 0, which forces the first computation.
  w.visibleAt_[k] = generation_;
  out.Clear();
  if (!IsVisible(w)) return out;
  Rect r = (whole ? w.rect_ : ClientRect(w)).Intersect(screen_);
  for (const Window* p = w.parent != 0 ? Find(w.parent) : nullptr; p != nullptr;
       p = p->parent != 0 ? Find(p->parent) : nullptr)
    r = r.Intersect(ClientRect(*p));
  if (r.Empty()) return out;
  out.Set(r);
  const HWND top = TopLevelOf(w.hwnd);
  for (HWND h : zorder_) {
    // Windows from here down are this one's own top-level window and those below it, which cover
    // nothing of it. Sibling children are not subtracted.
    if (h == top) break;
    const Window* above = Find(h);
    if (above != nullptr && above->Visible()) out.Subtract(above->rect_);
    if (out.Empty()) break;
  }
  // With the desktop's left at -1920 the offset is 1920, so platform x 0 becomes pixel 1920.
  out.Offset(SurfaceOffset().x, SurfaceOffset().y);
  return out;
}

const Region* WindowTree::Visible(std::uint16_t hwnd, bool whole, Point& origin) {
  const Window* w = Find(hwnd);
  // For an unknown handle, origin is left untouched.
  if (w == nullptr) return nullptr;
  const Rect area = whole ? w->rect_ : ClientRect(*w);
  origin = ToPixels(Point{area.left, area.top});
  return &VisibleRegion(*w, whole);
}

}  // namespace drune::platform

// Classes, windows, z-order, visibility, focus and activation.
#include "windows.h"

#include <algorithm>
#include <cstring>

#include "fonts.h"
#include "gdi.h"
#include "text.h"
#include "trace.h"

namespace drune::platform {

namespace {

// Keeps the table of windows and the rules that bind them: classes, parent and owner links,
// z-order, visibility, activation and focus. The windows_ map owns each window under its handle;
// zorder_ lists top-level windows front to back, while children hang on their parent's list. State
// changes are announced through Send, and a handler may destroy or activate windows, so handles
// are looked up again after sending before the window is touched. Painting is deferred: changes
// mark windows as pending and grow dirty_, which Flush hands to the backend.
bool SameName(std::string_view a, std::string_view b) { return EqualNoCase1252(a, b); }

// Removes `cut` from `rects`, using `scratch` for the pieces (no allocation once both
// have grown to size).
void Subtract(std::vector<Rect>& rects, const Rect& cut, std::vector<Rect>& scratch) {
  // Splits each rectangle into at most four pieces that do not overlap: full-width bands above and
  // below the cut, then what is left beside it. Cutting [40, 60) x [40, 60) out of [0, 100) x [0,
  // 100) leaves two pieces of 100 by 40 and two of 40 by 20.
  scratch.clear();
  for (const Rect& r : rects) {
    Rect i = r.Intersect(cut);
    if (i.Empty()) {
      scratch.push_back(r);
      continue;
    }
    if (r.top < i.top) scratch.push_back({r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) scratch.push_back({r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) scratch.push_back({r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) scratch.push_back({i.right, i.top, r.right, i.bottom});
  }
  // Swapping trades the storage of the two vectors instead of copying, so both keep their capacity
  // for the next cut.
  rects.swap(scratch);
}

// Gives the bounding box, which may include pixels of neither input. Empty inputs are skipped
// because a zeroed rectangle would otherwise stretch the result to the origin.
Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

constexpr Pixel kDesktop = MakePixel(0, 128, 128);

}  // namespace

Windows::Windows(Backend& backend, Trace& trace, Surface& screen,
                 const ModuleResources& resources, FontEngine* fonts, bool pen)
    : backend_(backend), trace_(trace), screen_(screen), resources_(resources), fonts_(fonts),
      pen_(pen) {
  cursor_ = {screen_.Width() / 2, screen_.Height() / 2};
  screen_.Fill(screen_.Bounds(), kDesktop);
  // Marks the whole screen as changed, so that the first Flush presents the desktop colour
  // everywhere.
  dirty_ = screen_.Bounds();
  struct Builtin {
    const char* name;
    WNDPROC proc;
    ControlKind kind;
  };
  const Builtin builtins[] = {
      {"#32770", &Windows::DialogWndProc, ControlKind::Dialog},
      {"BUTTON", &Windows::ButtonWndProc, ControlKind::Button},
      {"EDIT", &Windows::EditWndProc, ControlKind::Edit},
      {"STATIC", &Windows::StaticWndProc, ControlKind::Static},
  };
  // The built-in classes go in first, so a program that tries to register one of their names, in
  // any letter case, gets 0.
  for (const Builtin& b : builtins) {
    auto cls = std::make_unique<WindowClass>();
    cls->name = b.name;
    cls->proc = b.proc;
    cls->kind = b.kind;
    cls->cursor = 1;  // the arrow
    classes_.push_back(std::move(cls));
  }
}

Windows::~Windows() = default;

void Windows::TraceEvent(std::string_view word, const std::string& fields) {
  trace_.Event(word, fields);
}

Window* Windows::Find(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

const Window* Windows::Find(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

UINT Windows::RegisterClass(const WNDCLASS& wc) {
  if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr) return 0;
  for (const auto& c : classes_)
    if (SameName(c->name, wc.lpszClassName)) return 0;
  auto cls = std::make_unique<WindowClass>();
  cls->name = wc.lpszClassName;
  cls->style = wc.style;
  cls->proc = wc.lpfnWndProc;
  cls->instance = wc.hInstance;
  cls->icon = wc.hIcon;
  cls->cursor = wc.hCursor;
  cls->background = wc.hbrBackground;
  classes_.push_back(std::move(cls));
  // The result is a nonzero number derived from the table size: with the four built-in classes in
  // place, the first registered class gets 0xC005.
  return static_cast<UINT>(0xC000 + classes_.size());
}

Window* Windows::NewWindow(const WindowClass& cls) {
  // Handles advance by 2 and are not handed back on destruction, so a stale one fails in Find
  // instead of naming a newer window. Once the limit is reached, creation fails.
  if (nextHwnd_ >= 0x2FF0) return nullptr;  // below the icon and GDI handle ranges
  auto w = std::make_unique<Window>();
  w->hwnd = nextHwnd_;
  nextHwnd_ = static_cast<HWND>(nextHwnd_ + 2);
  // The pointer stays valid while classes_ grows, because the vector holds unique_ptrs and the
  // class objects themselves do not move.
  w->cls = &cls;
  w->proc = cls.proc;
  switch (cls.kind) {
    case ControlKind::Button: w->control = ButtonState{}; break;
    case ControlKind::Edit: w->control = EditState{}; break;
    case ControlKind::Static: w->control = StaticState{}; break;
    default: break;
  }
  Window* raw = w.get();
  windows_.emplace(raw->hwnd, std::move(w));
  return raw;
}

HWND Windows::CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view title,
                             DWORD style, int x, int y, int width, int height, HWND parent,
                             HMENU menu, HINSTANCE instance,
                             std::unique_ptr<DialogState> dialog) {
  const WindowClass* cls = nullptr;
  for (const auto& c : classes_)
    if (SameName(c->name, className)) cls = c.get();
  if (cls == nullptr) return 0;
  Window* parentWindow = parent != 0 ? Find(parent) : nullptr;
  if (parent != 0 && parentWindow == nullptr) return 0;
  bool child = (style & WS_CHILD) != 0;
  // A child cannot exist without a parent, whereas for other windows the parent argument is
  // optional and names an owner.
  if (child && parentWindow == nullptr) return 0;

  Window* w = NewWindow(*cls);
  if (w == nullptr) return 0;
  w->text = std::string(title);
  // WS_VISIBLE is held back so that ShowWindow, called at the end, finds a hidden window and does
  // its full work: the message, the invalidation, and raising and activating a top-level window.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->instance = instance;
  w->dialog = std::move(dialog);
  if (w->dialog) w->font = w->dialog->font;
  if (child) {
    // A child's position is given relative to its parent's client area, but rect holds screen
    // coordinates: x 10 in a client area that starts at 200 gives left 210.
    Rect pc = ClientRectScreen(*parentWindow);
    w->rect = Rect{x, y, x + width, y + height}.Offset(pc.left, pc.top);
    w->parent = parent;
    // By API convention a child passes its control id in the menu argument.
    w->id = static_cast<std::int16_t>(menu);
    w->font = parentWindow->font;
    parentWindow->children.push_back(w->hwnd);
  } else {
    w->rect = {x, y, x + width, y + height};
    // If a child is named as owner, its top-level ancestor takes its place, which keeps ownership
    // between top-level windows.
    w->owner = parent != 0 ? TopLevelOf(parent) : 0;
    // New top-level windows go to the top of their band; owned ones above their owner.
    zorder_.insert(zorder_.begin(), w->hwnd);
    Raise(w->hwnd);
  }
  HWND hwnd = w->hwnd;
  if (trace_.On()) {
    const Rect& r = w->rect;
    TraceEvent("create", "hwnd=" + Trace::Hex4(hwnd) + " class=" + Trace::Quoted(cls->name) +
                             " rect=" + std::to_string(r.left) + "," + std::to_string(r.top) +
                             "," + std::to_string(r.right) + "," + std::to_string(r.bottom) +
                             " style=" + Trace::Hex8(style) + " exstyle=" + Trace::Hex8(exStyle));
  }
  // The procedure can refuse creation by returning -1, or destroy the window itself while handling
  // the message, hence the second lookup before showing it.
  if (Send(hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (Find(hwnd) == nullptr) return 0;
  if ((style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

bool Windows::IsVisible(const Window& w) const {
  const Window* p = &w;
  while (p != nullptr) {
    if ((p->style & WS_VISIBLE) == 0) return false;
    p = p->parent != 0 ? Find(p->parent) : nullptr;
  }
  return true;
}

// Follows parents and not owners, so an owned dialog is its own top level. An unknown handle gives
// 0.
HWND Windows::TopLevelOf(HWND hwnd) const {
  const Window* w = Find(hwnd);
  while (w != nullptr && w->parent != 0) {
    const Window* p = Find(w->parent);
    if (p == nullptr) break;
    w = p;
  }
  return w != nullptr ? w->hwnd : 0;
}

Rect Windows::ClientRectScreen(const Window& w) const {
  FrameInsets in = FrameOf(w);
  return {w.rect.left + in.left, w.rect.top + in.top, w.rect.right - in.right,
          w.rect.bottom - in.bottom};
}

void Windows::Raise(HWND hwnd) {
  // Children take no part in zorder_, so a call for one does nothing.
  const Window* w = Find(hwnd);
  if (w == nullptr || w->parent != 0) return;
  auto topBand = [&](HWND h) {
    const Window* x = Find(h);
    // The topmost style is inherited along the owner chain, so a dialog owned by a topmost window
    // shares its band. The limit of 64 steps ends the walk even if the owner links form a loop.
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
  zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), hwnd), zorder_.end());
  bool top = topBand(hwnd);
  // The first position below every window of a higher band and every window it owns.
  std::size_t pos = 0;
  // With a topmost clock, then a dialog owned by the raised window, then an unrelated window, the
  // search passes the first two and inserts before the third. A topmost window being raised passes
  // just those it owns.
  while (pos < zorder_.size()) {
    HWND other = zorder_[pos];
    bool otherTop = topBand(other);
    if ((otherTop && !top) || ownedBy(other, hwnd)) {
      ++pos;
      continue;
    }
    break;
  }
  zorder_.insert(zorder_.begin() + static_cast<std::ptrdiff_t>(pos), hwnd);
}

std::vector<Rect> Windows::VisibleRegion(const Window& w, const Rect& area) const {
  std::vector<Rect> rects;
  // This form allocates a new vector per call; callers that ask often can keep one and use
  // VisibleRegionInto.
  VisibleRegionInto(w, area, rects);
  return rects;
}

void Windows::VisibleRegionInto(const Window& w, const Rect& area, std::vector<Rect>& rects) const {
  rects.clear();
  if (!IsVisible(w)) return;
  // Starts from the area clipped to the screen and to the client area of each ancestor, then cuts
  // away visible top-level windows in front. Siblings and the window's own children are not cut
  // out.
  Rect r = area.Intersect(screen_.Bounds());
  for (const Window* p = w.parent != 0 ? Find(w.parent) : nullptr; p != nullptr;
       p = p->parent != 0 ? Find(p->parent) : nullptr)
    r = r.Intersect(ClientRectScreen(*p));
  if (r.Empty()) return;
  rects.push_back(r);
  HWND top = TopLevelOf(w.hwnd);
  for (HWND h : zorder_) {
    // The list runs front to back, so the window's own top level and everything after it cannot
    // cover it.
    if (h == top) break;
    const Window* above = Find(h);
    if (above != nullptr && (above->style & WS_VISIBLE) != 0) Subtract(rects, above->rect, scratch_);
    if (rects.empty()) break;
  }
}

bool Windows::ClientGeometry(std::uint16_t hwnd, Point& clientOrigin, std::vector<Rect>& visible) {
  const Window* w = Find(hwnd);
  if (w == nullptr) return false;
  Rect c = ClientRectScreen(*w);
  clientOrigin = {c.left, c.top};
  // A hidden or fully covered window still returns true, with an empty list; false means that the
  // handle is unknown.
  VisibleRegionInto(*w, c, visible);
  return true;
}

// dirty_ is a single bounding rectangle, so two small changes in opposite corners lead to
// presenting the whole screen.
void Windows::ScreenChanged(const Rect& r) { dirty_ = Union(dirty_, r.Intersect(screen_.Bounds())); }

void Windows::Invalidate(HWND hwnd, bool erase) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  w->paintPending = true;
  // An erase request sticks: a later call without erase does not cancel it.
  w->erasePending = w->erasePending || erase;
  for (HWND c : w->children) Invalidate(c, erase);
}

void Windows::UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || !w->paintPending) return;
  // The message goes straight to the procedure. The flag is cleared afterwards whatever the
  // handler did, so a handler that ignores WM_PAINT does not leave the window pending.
  Send(hwnd, WM_PAINT, 0, 0);
  if (Window* again = Find(hwnd)) again->paintPending = false;
}

Surface& Windows::Canvas() {
  if (gdi_ != nullptr) gdi_->Flush();  // drawing still queued in GDI lands first
  return screen_;
}

// Repaints whatever lies under `area` once a top-level window no longer covers it.
void Windows::UncoverArea(const Rect& area) {
  // Callers first change the window's style, position or place in zorder_, so that the loop below
  // sees the new arrangement. The desktop colour goes down at once, and the windows that touch the
  // area paint over it later.
  Rect a = area.Intersect(screen_.Bounds());
  if (a.Empty()) return;
  Canvas().Fill(a, kDesktop);
  ScreenChanged(a);
  for (HWND h : zorder_) {
    Window* w = Find(h);
    if (w != nullptr && (w->style & WS_VISIBLE) != 0 && !w->rect.Intersect(a).Empty())
      Invalidate(h, true);
  }
}

BOOL Windows::ShowWindow(HWND hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  // The result is the window's own flag before the call, not a sign of success, and it ignores
  // hidden ancestors.
  BOOL was = (w->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
  if (cmd == SW_HIDE) {
    if (!was) return was;
    Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
    if ((w = Find(hwnd)) == nullptr) return was;
    w->style &= ~WS_VISIBLE;
    Rect area = w->rect;
    if (w->parent == 0) {
      // The activation is forced because a hidden window must not stay active, even if it refuses
      // WM_NCACTIVATE.
      if (active_ == hwnd) ActivateTop(NextActiveCandidate(hwnd), true);
      UncoverArea(area);
    } else {
      if (focus_ == hwnd) SetFocus(0);
      Invalidate(w->parent, true);
    }
    RecomputeCursor();
    return was;
  }
  if (!was) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if ((w = Find(hwnd)) == nullptr) return was;
    w->style |= WS_VISIBLE;
    Invalidate(hwnd, true);
  }
  // This also runs for a window that was already visible, so showing it again brings it to the
  // front. A disabled one is raised but not activated.
  if (w->parent == 0) {
    Raise(hwnd);
    if (Enabled(*w)) ActivateTop(hwnd, false);
  }
  RecomputeCursor();
  return was;
}

BOOL Windows::EnableWindow(HWND hwnd, bool enable) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0 ? TRUE : FALSE;
  // Nothing is sent when the state does not change. The return value describes the state before
  // the call, so enabling a disabled window gives TRUE.
  if (enable == !wasDisabled) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    if (focus_ != 0 && (focus_ == hwnd || TopLevelOf(focus_) == hwnd)) {
      // A disabled window keeps no keyboard focus.
      if (focus_ == hwnd) SetFocus(0);
    }
  }
  // The style is already changed here, so the handler sees the new state.
  Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  Invalidate(hwnd, true);
  return wasDisabled;
}

void Windows::MoveWindow(HWND hwnd, int left, int top, int width, int height, bool repaint) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  Rect old = w->rect;
  Rect next{left, top, left + width, top + height};
  if (w->parent != 0) {
    if (const Window* p = Find(w->parent)) {
      Rect pc = ClientRectScreen(*p);
      next = next.Offset(pc.left, pc.top);
    }
  }
  // Rectangles are in screen coordinates, so each descendant must shift by the same distance:
  // moving a window's left edge from 50 to 80 adds 30 to theirs and leaves their sizes alone.
  int dx = next.left - old.left;
  int dy = next.top - old.top;
  w->rect = next;
  // Children move with their parent.
  std::vector<HWND> stack(w->children.begin(), w->children.end());
  while (!stack.empty()) {
    Window* c = Find(stack.back());
    stack.pop_back();
    if (c == nullptr) continue;
    c->rect = c->rect.Offset(dx, dy);
    stack.insert(stack.end(), c->children.begin(), c->children.end());
  }
  if (IsVisible(*w)) {
    // A top-level window may expose the desktop and others behind it. Its rect already holds the
    // new position, so the old area can be repainted without it.
    if (w->parent == 0) UncoverArea(old);
    Invalidate(hwnd, true);
  }
  (void)repaint;
  Send(hwnd, WM_MOVE, 0, MAKELONG(static_cast<WORD>(next.left), static_cast<WORD>(next.top)));
}

WORD Windows::GetWindowWord(HWND hwnd, int offset) const {
  const Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  // Other offsets read as 0, the same as an unknown handle, so 0 does not tell the two apart.
  switch (offset) {
    case GWW_HINSTANCE: return w->instance;
    case GWW_HWNDPARENT: return w->parent != 0 ? w->parent : w->owner;
    case GWW_ID: return static_cast<WORD>(w->id);
    default: return 0;
  }
}

LONG Windows::GetWindowLong(HWND hwnd, int offset) const {
  const Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (offset) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    default: return 0;
  }
}

void Windows::SetText(HWND hwnd, std::string_view text) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  w->text = std::string(text);
  Invalidate(hwnd, true);
}

HWND Windows::NextActiveCandidate(HWND leaving) const {
  const Window* w = Find(leaving);
  // The owner comes first, so that closing a dialog returns to its owner; failing that, the
  // frontmost visible and enabled window is taken. Windows being destroyed are skipped, as they
  // can still be in zorder_ at this point.
  if (w != nullptr && w->owner != 0) {
    const Window* o = Find(w->owner);
    if (o != nullptr && !o->destroying && (o->style & WS_VISIBLE) != 0 && Enabled(*o))
      return o->hwnd;
  }
  for (HWND h : zorder_) {
    if (h == leaving) continue;
    const Window* c = Find(h);
    if (c != nullptr && !c->destroying && (c->style & WS_VISIBLE) != 0 && Enabled(*c)) return h;
  }
  return 0;
}

void Windows::ActivateTop(HWND hwnd, bool force) {
  if (hwnd == active_) return;
  HWND old = active_;
  if (old != 0 && Find(old) != nullptr) {
    // The old window may refuse by returning 0, which leaves everything as it was unless force is
    // set. Callers force the change when the old window is being hidden or destroyed.
    LRESULT allow = Send(old, WM_NCACTIVATE, FALSE, 0);
    if (allow == 0 && !force && Find(old) != nullptr) return;  // refused
    if (Find(old) != nullptr) Send(old, WM_ACTIVATE, WA_INACTIVE, MAKELONG(hwnd, 0));
  }
  // The handlers just called may have destroyed the target, and then no window becomes active.
  if (hwnd != 0 && Find(hwnd) == nullptr) hwnd = 0;
  active_ = hwnd;
  if (hwnd == 0) {
    if (focus_ != 0) SetFocus(0);
    return;
  }
  Raise(hwnd);
  Send(hwnd, WM_NCACTIVATE, TRUE, 0);
  // Handling WM_NCACTIVATE may have activated another window, which would make this message out of
  // date.
  if (active_ == hwnd) Send(hwnd, WM_ACTIVATE, WA_ACTIVE, MAKELONG(old, 0));
}

HWND Windows::SetActiveWindow(HWND hwnd) {
  HWND old = active_;
  HWND top = TopLevelOf(hwnd);
  if (top == 0) return 0;
  ActivateTop(top, false);
  // The previous window is returned even if it refused to give way, so the result does not prove
  // that the switch happened.
  return old;
}

HWND Windows::SetFocus(HWND hwnd) {
  HWND old = focus_;
  if (hwnd == 0) {
    focus_ = 0;
    if (old != 0 && Find(old) != nullptr) Send(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  HWND top = TopLevelOf(hwnd);
  // The focus has to lie within the active window, so activation comes first. If it is refused, 0
  // is returned.
  if (top != active_) {
    ActivateTop(top, false);
    if (active_ != top) return 0;
    // The activation handlers may have moved the focus, so the previous holder is read again.
    old = focus_;
  }
  if (focus_ == hwnd) return old;
  // Set before the messages go out, so handlers that ask for the focus see the new holder. If the
  // loser's handler moves the focus on or destroys the window, WM_SETFOCUS is not sent.
  focus_ = hwnd;
  if (old != 0 && Find(old) != nullptr) Send(old, WM_KILLFOCUS, hwnd, 0);
  if (focus_ == hwnd && Find(hwnd) != nullptr) Send(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

void Windows::AppActivate(bool active) {
  if (active == appActive_) return;
  appActive_ = active;
  // The loop uses a copy because handlers may create, raise or destroy windows and so change
  // zorder_ under it.
  std::vector<HWND> tops = zorder_;
  for (HWND h : tops)
    if (Find(h) != nullptr) Send(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
  if (active) {
    // A window that refused to deactivate is still active here, so a new one is chosen just when
    // there is none.
    if (active_ == 0) {
      HWND next = NextActiveCandidate(0);
      if (next != 0) ActivateTop(next, false);
    }
  } else {
    Deactivate(false);
  }
}

void Windows::Deactivate(bool force) {
  HWND old = active_;
  if (old == 0) return;
  LRESULT allow = Send(old, WM_NCACTIVATE, FALSE, 0);
  if (allow == 0 && !force) return;
  if (Find(old) != nullptr) Send(old, WM_ACTIVATE, WA_INACTIVE, 0);
  // If a handler has activated another window meanwhile, that choice and its focus are left alone.
  if (active_ == old) {
    active_ = 0;
    if (focus_ != 0) SetFocus(0);
  }
}

void Windows::DestroyTree(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  // Children are destroyed before their parent, from a copy of the list. Removing the root from
  // its parent or from zorder_ is left to the caller.
  std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyTree(c);
  if ((w = Find(hwnd)) == nullptr) return;
  if (focus_ == hwnd) focus_ = 0;
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd; }),
                timers_.end());
  Send(hwnd, WM_NCDESTROY, 0, 0);
  // Device contexts, timers and menus refer to the window by handle, so they are released or
  // retired before the entry goes.
  if (gdi_ != nullptr) gdi_->ReleaseWindowDcs(hwnd);
  for (Menu& m : menus_)
    if (m.owner == hwnd) m.live = false;
  // This frees the window, so pointers obtained from Find earlier are dead from here on.
  windows_.erase(hwnd);
}

BOOL Windows::DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->destroying) return FALSE;
  // The flag makes a nested call from a handler return FALSE, and it keeps NextActiveCandidate
  // from choosing this window.
  w->destroying = true;
  // Owned windows go first.
  std::vector<HWND> owned;
  // The handles are collected first because destroying an owned window changes zorder_.
  for (HWND h : zorder_)
    if (const Window* o = Find(h); o != nullptr && o->owner == hwnd) owned.push_back(h);
  for (HWND h : owned) DestroyWindow(h);
  if ((w = Find(hwnd)) == nullptr) return FALSE;

  bool top = w->parent == 0;
  // Read now because repainting happens after the window is gone, when neither its visibility nor
  // its rectangle can be looked up.
  bool visible = IsVisible(*w);
  Rect area = w->rect;
  if (top && active_ == hwnd) ActivateTop(NextActiveCandidate(hwnd), true);
  if (focus_ != 0 && (focus_ == hwnd || TopLevelOf(focus_) == hwnd) && top) SetFocus(0);
  Send(hwnd, WM_DESTROY, 0, 0);
  TraceEvent("destroy", "hwnd=" + Trace::Hex4(hwnd));
  if ((w = Find(hwnd)) == nullptr) return TRUE;
  HWND parent = w->parent;
  // Unlinking before DestroyTree keeps the lists free of dead handles, and UncoverArea then no
  // longer meets this window.
  if (top) {
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), hwnd), zorder_.end());
  } else if (Window* p = Find(parent)) {
    p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
  }
  DestroyTree(hwnd);
  if (visible) {
    if (top) {
      UncoverArea(area);
    } else {
      Invalidate(parent, true);
    }
  }
  RecomputeCursor();
  return TRUE;
}

HWND Windows::WindowAt(Point p) const {
  for (HWND h : zorder_) {
    const Window* w = Find(h);
    if (w == nullptr || (w->style & WS_VISIBLE) == 0 || !w->rect.Contains(p)) continue;
    // Descend to the deepest visible, enabled child under the point.
    for (bool found = true; found;) {
      found = false;
      // Children are tried last to first, so the later of two overlapping siblings wins. A
      // disabled child is passed over and its parent gets the point, while a disabled top-level
      // window is still returned.
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        const Window* c = Find(*it);
        if (c != nullptr && (c->style & WS_VISIBLE) != 0 && Enabled(*c) && c->rect.Contains(p)) {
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

void Windows::RecomputeCursor() {
  // A visible topmost window over the whole screen (the saver) holds the keyboard and
  // pointer, so the desktop's own shortcuts cannot get around it.
  bool grab = false;
  for (HWND h : zorder_) {
    const Window* t = Find(h);
    if (t != nullptr && (t->style & WS_VISIBLE) != 0 && (t->exStyle & WS_EX_TOPMOST) != 0 &&
        t->rect.Intersect(screen_.Bounds()) == screen_.Bounds())
      grab = true;
  }
  // The backend is called on changes alone, so this method can run after each show, hide or
  // destroy without repeating requests.
  if (grab != grabbed_) {
    grabbed_ = grab;
    backend_.GrabInput(grab);
  }

  HWND under = WindowAt(cursor_);
  const Window* w = Find(under);
  // The pointer shows over the bare desktop and over classes with a cursor, and a class cursor of
  // 0 hides it. Over a disabled window the present state stays.
  bool shown = w == nullptr || w->cls->cursor != 0;
  if (w != nullptr && !Enabled(*w)) shown = cursorShown_;
  if (shown != cursorShown_) {
    cursorShown_ = shown;
    backend_.ShowCursor(shown);
  }
}

HCURSOR Windows::SetCursor(HCURSOR cursor) {
  // Just shown or hidden is remembered, so the result is 1 or 0 and not the handle set before.
  HCURSOR old = cursorShown_ ? 1 : 0;
  bool shown = cursor != 0;
  if (shown != cursorShown_) {
    cursorShown_ = shown;
    backend_.ShowCursor(shown);
  }
  return old;
}

void Windows::SetCursorPos(int x, int y) {
  // The inner max keeps the upper bound from falling below 0 on a surface without size, which
  // std::clamp does not allow. On a width of 640, x ends up between 0 and 639.
  x = std::clamp(x, 0, std::max(0, screen_.Width() - 1));
  y = std::clamp(y, 0, std::max(0, screen_.Height() - 1));
  // An unchanged position sends no mouse move, so a handler that sets the same position again does
  // not trigger itself.
  if (x == cursor_.x && y == cursor_.y) return;
  cursor_ = {x, y};
  backend_.WarpCursor(x, y);
  DeliverMouse(WM_MOUSEMOVE, MouseKeys());
}

void Windows::PlaceCursor(int x, int y) {
  // Unlike SetCursorPos, this records the clamped position without warping the pointer or
  // delivering a message.
  cursor_ = {std::clamp(x, 0, std::max(0, screen_.Width() - 1)),
             std::clamp(y, 0, std::max(0, screen_.Height() - 1))};
}

void Windows::Flush() {
  // With no change recorded the backend is not called. Otherwise the rectangle is presented once
  // and reset, so that the next round starts empty.
  if (dirty_.Empty()) return;
  backend_.Present(screen_, dirty_);
  dirty_ = {};
}

}  // namespace drune::platform

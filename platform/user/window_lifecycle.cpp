/*
 * Carries out the operations that create, show, change and destroy windows, keeping the tree,
 * activation, painting, timers and the other per-window state in step. Create adds a hidden
 * record, links it, sends WM_CREATE and leaves the showing to Show. Destroy takes owned windows
 * down first, sends WM_DESTROY, unlinks the window and lets DestroyTree remove the records from
 * the leaves up. Sent messages can run module code that destroys the very window being worked on,
 * so the code tests a WindowRef or looks the handle up again after such calls.
 */
#include "user/window_lifecycle.h"

#include <string>
#include <vector>

namespace drune::platform {

WindowLifecycle::WindowLifecycle(WindowTree& tree, const ClassRegistry& classes,
                                 MessageQueue& queue, Activation& activation, Painting& painting,
                                 Cursor& cursor, Timers& timers, Caret& caret, SystemMenus& menus,
                                 Gdi& gdi, Trace& trace)
    : tree_(tree), classes_(classes), queue_(queue), activation_(activation), painting_(painting),
      cursor_(cursor), timers_(timers), caret_(caret), menus_(menus), gdi_(gdi), trace_(trace) {}

HWND WindowLifecycle::Create(DWORD exStyle, std::string_view className, std::string_view title,
                             DWORD style, int x, int y, int width, int height, HWND parent,
                             HMENU menu, HINSTANCE instance, std::unique_ptr<WindowExtra> extra,
                             const Font* font) {
  const WindowClass* cls = classes_.Find(className);
  if (cls == nullptr) return 0;
  const Window* parentWindow = parent != 0 ? tree_.Find(parent) : nullptr;
  // A parent handle that names no window fails the call, also for a top-level window, where it
  // would name the owner.
  if (parent != 0 && parentWindow == nullptr) return 0;
  const bool child = (style & WS_CHILD) != 0;
  if (child && parentWindow == nullptr) return 0;

  Rect rect{x, y, x + width, y + height};
  if (child) {
    const Rect pc = tree_.ClientRect(*parentWindow);
    // A child's position is relative to its parent's client area, while records hold screen
    // coordinates: x 10 in a client area starting at 100 gives left 110.
    rect = rect.Offset(pc.left, pc.top);
  } else if ((exStyle & WS_EX_TOPMOST) != 0 && (style & WS_POPUP) != 0 &&
             rect == tree_.Primary()) {
    // A topmost popup made over the whole screen the module knows (the saver)
    // covers the whole desktop, every monitor.
    rect = tree_.Screen();
  }
  // WS_VISIBLE is held back so that WM_CREATE runs on a hidden window; Show sets it later with its
  // message and painting.
  Window* w = tree_.Add(*cls, style & ~WS_VISIBLE, rect);
  if (w == nullptr) return 0;
  w->text = std::string(title);
  w->exStyle = exStyle;
  w->instance = instance;
  w->extra = extra ? std::move(extra) : (cls->makeExtra != nullptr ? cls->makeExtra() : nullptr);
  w->font = font;
  if (child) {
    // For a child, the menu argument carries the control id.
    w->id = static_cast<std::int16_t>(menu);
    w->font = parentWindow->font;
  }
  tree_.Link(*w, parent);
  // The handle is copied because w must not be used after the WM_CREATE below.
  const HWND hwnd = w->hwnd;
  if (trace_.On()) {
    trace_.Event("create", "hwnd=" + Trace::Hex4(hwnd) + " class=" + Trace::Quoted(cls->name) +
                               " rect=" + std::to_string(rect.left) + "," +
                               std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
                               std::to_string(rect.bottom) + " style=" + Trace::Hex8(style) +
                               " exstyle=" + Trace::Hex8(exStyle));
  }
  if (queue_.Send(hwnd, WM_CREATE, 0, 0) == -1) {
    Destroy(hwnd);
    return 0;
  }
  // The WM_CREATE handler may have destroyed the window while still returning success.
  if (tree_.Find(hwnd) == nullptr) return 0;
  if ((style & WS_VISIBLE) != 0) Show(hwnd, SW_SHOW);
  return hwnd;
}

// Returns whether the window was visible before. Any cmd other than SW_HIDE shows it; one already
// visible gets no message or repaint, but a top-level one is still raised and, if enabled,
// activated.
BOOL WindowLifecycle::Show(HWND hwnd, int cmd) {
  const WindowRef w = tree_.Ref(hwnd);
  if (!w) return FALSE;
  const BOOL was = w->Visible() ? TRUE : FALSE;
  if (cmd == SW_HIDE) {
    if (!was) return was;
    queue_.Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
    if (!w) return was;
    tree_.SetStyle(*w, w->style() & ~WS_VISIBLE);
    // Copied now, so that the area can be uncovered even if activating another window destroys
    // this one.
    const Rect area = w->rect();
    if (w->parent == 0) {
      if (activation_.Active() == hwnd) activation_.ActivateTop(activation_.NextCandidate(hwnd), true);
      painting_.Uncover(area);
    } else {
      if (activation_.Focus() == hwnd) activation_.SetFocus(0);
      if (w) painting_.Invalidate(w->parent, true);
    }
    cursor_.Recompute();
    return was;
  }
  if (!was) {
    queue_.Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!w) return was;
    tree_.SetStyle(*w, w->style() | WS_VISIBLE);
    painting_.Invalidate(hwnd, true);
  }
  if (w->parent == 0) {
    tree_.Raise(hwnd);
    if (w->Enabled()) activation_.ActivateTop(hwnd, false);
  }
  cursor_.Recompute();
  return was;
}

BOOL WindowLifecycle::Enable(HWND hwnd, bool enable) {
  Window* w = tree_.Find(hwnd);
  if (w == nullptr) return FALSE;
  const BOOL wasDisabled = w->Enabled() ? FALSE : TRUE;
  // No change means no message and no repaint: enabling a window that is not disabled compares
  // true with true and returns FALSE.
  if (enable == !wasDisabled) return wasDisabled;
  tree_.SetStyle(*w, enable ? w->style() & ~WS_DISABLED : w->style() | WS_DISABLED);
  // A disabled window keeps no keyboard focus.
  if (!enable && activation_.Focus() == hwnd) activation_.SetFocus(0);
  queue_.Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  painting_.Invalidate(hwnd, true);
  return wasDisabled;
}

void WindowLifecycle::Move(HWND hwnd, int left, int top, int width, int height) {
  Window* w = tree_.Find(hwnd);
  if (w == nullptr) return;
  // Taken before SetRect overwrites it, since Uncover needs the area the window leaves behind.
  const Rect old = w->rect();
  Rect next{left, top, left + width, top + height};
  if (w->parent != 0)
    if (const Window* p = tree_.Find(w->parent)) {
      const Rect pc = tree_.ClientRect(*p);
      next = next.Offset(pc.left, pc.top);
    }
  tree_.SetRect(*w, next);
  if (tree_.IsVisible(*w)) {
    if (w->parent == 0) painting_.Uncover(old);
    painting_.Invalidate(hwnd, true);
  }
  queue_.Send(hwnd, WM_MOVE, 0, MAKELONG(static_cast<WORD>(next.left), static_cast<WORD>(next.top)));
}

void WindowLifecycle::SetText(HWND hwnd, std::string_view text) {
  Window* w = tree_.Find(hwnd);
  if (w == nullptr) return;
  w->text = std::string(text);
  painting_.Invalidate(hwnd, true);
}

// Removes a window and its descendants, children first. The handle's focus, timers, DCs, menu and
// queue state are dropped before Erase, because Erase gives the handle back and a later window may
// receive it.
void WindowLifecycle::DestroyTree(HWND hwnd) {
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr) return;
  // A copy, because WM_NCDESTROY handlers run during the recursion and may change the window's own
  // list.
  const std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyTree(c);
  if (tree_.Find(hwnd) == nullptr) return;
  activation_.Forget(hwnd);
  caret_.Destroy(hwnd);
  timers_.KillAll(hwnd);
  // Sent while the record still exists, so the handler can use the handle.
  queue_.Send(hwnd, WM_NCDESTROY, 0, 0);
  gdi_.ReleaseWindowDcs(hwnd);
  menus_.Forget(hwnd);
  queue_.Forget(hwnd);
  tree_.Erase(hwnd);
}

BOOL WindowLifecycle::Destroy(HWND hwnd) {
  const WindowRef w = tree_.Ref(hwnd);
  if (!w || w->destroying) return FALSE;
  // Makes a second Destroy from within a handler return FALSE instead of starting over.
  w->destroying = true;
  // Owned windows go first.
  std::vector<HWND> owned;
  // The handles are collected first, because destroying windows changes the z-order being walked.
  for (HWND h : tree_.ZOrder())
    if (const Window* o = tree_.Find(h); o != nullptr && o->owner == hwnd) owned.push_back(h);
  for (HWND h : owned) Destroy(h);
  if (!w) return FALSE;

  const bool top = w->parent == 0;
  // Visibility and area are read before the handlers run and the record goes; the repaint at the
  // end needs both.
  const bool visible = tree_.IsVisible(*w);
  const Rect area = w->rect();
  if (top && activation_.Active() == hwnd) activation_.ActivateTop(activation_.NextCandidate(hwnd), true);
  const HWND focus = activation_.Focus();
  // The focus may be on a descendant, so its top-level window is compared too.
  if (top && focus != 0 && (focus == hwnd || tree_.TopLevelOf(focus) == hwnd)) activation_.SetFocus(0);
  queue_.Send(hwnd, WM_DESTROY, 0, 0);
  trace_.Event("destroy", "hwnd=" + Trace::Hex4(hwnd));
  if (!w) return TRUE;
  const HWND parent = w->parent;
  // Unlinking leaves the window's own children list intact, which DestroyTree then walks.
  tree_.Unlink(*w);
  DestroyTree(hwnd);
  if (visible) {
    if (top) {
      painting_.Uncover(area);
    } else {
      painting_.Invalidate(parent, true);
    }
  }
  cursor_.Recompute();
  return TRUE;
}

}  // namespace drune::platform

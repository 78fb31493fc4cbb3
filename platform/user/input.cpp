#include "user/input.h"

#include <algorithm>

#include "core/exit_status.h"
#include "core/run_stop.h"

namespace drune::platform {

namespace {

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WORD HTCLIENT = 1;
constexpr WORD HTERROR = 0xFFFE;  // -2

}  // namespace

InputRouter::InputRouter(WindowTree& tree, MessageQueue& queue, Activation& activation,
                         Cursor& cursor, Backend& backend, Trace& trace)
    : tree_(tree), queue_(queue), activation_(activation), cursor_(cursor), backend_(backend),
      trace_(trace) {}

WPARAM InputRouter::MouseKeys() const {
  WPARAM k = 0;
  if (buttonDown_[0]) k |= MK_LBUTTON;
  if (buttonDown_[1]) k |= MK_RBUTTON;
  if (buttonDown_[2]) k |= MK_MBUTTON;
  if (keyDown_[VK_SHIFT]) k |= MK_SHIFT;
  if (keyDown_[VK_CONTROL]) k |= MK_CONTROL;
  return k;
}

void InputRouter::SetCursorPos(int x, int y) {
  if (!cursor_.MoveTo(x, y)) return;
  const Point p = tree_.ToPixels(cursor_.Position());
  backend_.WarpCursor(p.x, p.y);
  DeliverMouse(WM_MOUSEMOVE);
}

void InputRouter::DeliverMouse(UINT msg) {
  const WPARAM keys = MouseKeys();
  const Point at = cursor_.Position();
  const HWND capture = cursor_.Capture();
  const HWND h = capture != 0 ? capture : tree_.WindowAt(at);
  const WindowRef w = tree_.Ref(h);
  if (!w) return;
  const HWND top = tree_.TopLevelOf(h);
  const Window* topWindow = tree_.Find(top);
  if (topWindow != nullptr && !topWindow->Enabled()) {
    // A window disabled under a modal dialog gets no mouse input.
    queue_.Send(h, WM_SETCURSOR, h, MAKELONG(HTERROR, static_cast<WORD>(msg)));
    return;
  }
  queue_.Send(h, WM_SETCURSOR, h, MAKELONG(HTCLIENT, static_cast<WORD>(msg)));
  if (!w) return;
  const bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  if (press && top != activation_.Active()) {
    activation_.ActivateTop(top, false);
    if (!w) return;
  }
  const Rect c = tree_.ClientRect(*w);
  const LPARAM pos = MAKELONG(static_cast<WORD>(at.x - c.left), static_cast<WORD>(at.y - c.top));
  MSG* last = queue_.Last();
  if (msg == WM_MOUSEMOVE && last != nullptr && last->message == WM_MOUSEMOVE && last->hwnd == h) {
    // Moves not yet read merge into one, as the input queue did.
    last->lParam = pos;
    last->wParam = keys;
    last->pt = {static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y)};
    return;
  }
  queue_.Post(h, msg, keys, pos);
}

HWND InputRouter::KeyTarget() const {
  const HWND target = activation_.Focus() != 0 ? activation_.Focus() : activation_.Active();
  return target != 0 && tree_.Find(target) != nullptr ? target : 0;
}

void InputRouter::DeliverKey(bool down, WORD vk, std::uint8_t ch) {
  const HWND target = KeyTarget();
  if (target == 0) return;
  if (down) {
    charTarget_ = tree_.Ref(target);
    charKey_ = vk;
  }
  const bool alt = keyDown_[VK_MENU];
  const bool sys = alt || vk == VK_MENU || vk == VK_F10;
  const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  DWORD lp = 1u | (static_cast<DWORD>(ch) << 16);
  if (alt) lp |= 1u << 29;
  if (!down) lp |= (1u << 30) | (1u << 31);
  queue_.Post(target, msg, vk, static_cast<LPARAM>(lp));
}

void InputRouter::DeliverChar(std::uint8_t ch) {
  const HWND target = charTarget_ ? charTarget_.hwnd() : KeyTarget();
  if (target == 0) return;
  if (ch == 0) {
    // Nothing the set can hold: a field that takes characters refuses it aloud
    // rather than dropping it unseen.
    if ((queue_.Send(target, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0) return;
    trace_.Event("beep", "hwnd=" + Trace::Hex4(target));
    backend_.Beep();
    return;
  }
  // Ctrl chords type nothing (with Alt as well, Ctrl is the level shift of AltGr).
  if (keyDown_[VK_CONTROL] && !keyDown_[VK_MENU]) return;
  queue_.Post(target, WM_CHAR, ch, static_cast<LPARAM>(1u | (static_cast<DWORD>(ch) << 16)));
}

void InputRouter::CloseRequest() {
  // While a window holds the screen (the saver), the request is its close
  // command, as from its system menu: the module's own rules judge it, and the
  // run never ends on it.
  if (const HWND holder = cursor_.Holder(); holder != 0) {
    queue_.Post(holder, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  // Otherwise every top-level window is asked to close; a second request ends
  // the run (a dialog that ignores IDCANCEL could not be closed at all).
  if (quitRequested_) throw RunStopped{kExitHostEnded};
  quitRequested_ = true;
  for (HWND h : tree_.ZOrder()) queue_.Post(h, WM_CLOSE, 0, 0);
}

void InputRouter::CloseWindow(HWND hwnd) {
  // A window's own close button is its system menu's Close, judged by the
  // module; a disabled window (a modal dialog's owner) cannot be closed.
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr || w->parent != 0 || !w->Enabled()) return;
  queue_.Post(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void InputRouter::Handle(const InputEvent& ev) {
  const HWND active = activation_.Active();
  // The pointer's events come in screen pixels.
  auto moveToPixel = [&] {
    const Point at = tree_.FromPixels({ev.x, ev.y});
    return cursor_.MoveTo(at.x, at.y);
  };
  switch (ev.kind) {
    case InputEvent::Kind::KeyDown: {
      const WORD vk = static_cast<WORD>(ev.vk & 0xFF);
      const bool repeat = keyDown_[vk];
      keyDown_[vk] = true;
      charTarget_ = tree_.Ref(0);
      // The system keeps these chords for itself and tells the active window.
      if (vk == VK_ESCAPE && keyDown_[VK_CONTROL] && !keyDown_[VK_MENU]) {
        if (active != 0) queue_.Post(active, WM_SYSCOMMAND, SC_TASKLIST, 0);
        return;
      }
      if (vk == VK_ESCAPE && keyDown_[VK_MENU]) {
        if (active != 0)
          queue_.Post(active, WM_SYSCOMMAND, keyDown_[VK_SHIFT] ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
        return;
      }
      const std::uint8_t ch = keyDown_[VK_CONTROL] ? 0 : ev.ch;
      DeliverKey(true, vk, ch);
      if (repeat)
        if (MSG* last = queue_.Last()) last->lParam |= static_cast<LPARAM>(1) << 30;
      return;
    }
    case InputEvent::Kind::KeyUp: {
      const WORD vk = static_cast<WORD>(ev.vk & 0xFF);
      const bool wasAlt = keyDown_[VK_MENU];
      keyDown_[vk] = false;
      if (vk == charKey_) charTarget_ = tree_.Ref(0);
      if (vk == VK_MENU || wasAlt) {
        // Releases while Alt is held are system keys too.
        if (const HWND target = KeyTarget(); target != 0) {
          DWORD lp = 1u | (1u << 30) | (1u << 31);
          if (wasAlt && vk != VK_MENU) lp |= 1u << 29;
          queue_.Post(target, WM_SYSKEYUP, vk, static_cast<LPARAM>(lp));
        }
        return;
      }
      DeliverKey(false, vk, 0);
      return;
    }
    case InputEvent::Kind::MouseMove:
      if (moveToPixel()) DeliverMouse(WM_MOUSEMOVE);
      return;
    case InputEvent::Kind::ButtonDown:
    case InputEvent::Kind::ButtonUp: {
      const int b = std::clamp(ev.button, 0, 2);
      if (moveToPixel()) DeliverMouse(WM_MOUSEMOVE);
      const bool down = ev.kind == InputEvent::Kind::ButtonDown;
      buttonDown_[b] = down;
      static constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
      DeliverMouse(down ? kDown[b] : static_cast<UINT>(kDown[b] + 1));
      return;
    }
    case InputEvent::Kind::AppActivate: activation_.AppActivate(true); return;
    case InputEvent::Kind::AppDeactivate: activation_.AppActivate(false); return;
    case InputEvent::Kind::Char: DeliverChar(ev.ch); return;
    case InputEvent::Kind::Quit: CloseRequest(); return;
    case InputEvent::Kind::Stop:
      throw RunStopped{ev.status, ev.signal};
    case InputEvent::Kind::Close: CloseWindow(ev.window); return;
    case InputEvent::Kind::Resize:
    case InputEvent::Kind::Moved: return;  // the message pump's: the tree follows the display
  }
}

}  // namespace drune::platform

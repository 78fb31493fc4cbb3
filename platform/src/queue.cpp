// The message queue, timers and input.
#include <algorithm>
#include <cstring>

#include "gdi.h"
#include "text.h"
#include "trace.h"
#include "windows.h"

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

// Calls the window procedure directly, bypassing the queue; an unknown handle or a missing
// procedure gives 0. The procedure may destroy the window, so callers must look the handle up
// again before using a Window pointer afterwards.
LRESULT Windows::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->proc == nullptr) return 0;
  WNDPROC proc = w->proc;
  return proc(hwnd, msg, wParam, lParam);
}

// Stamps the message with the current time and cursor position and appends it. Handle 0 is
// accepted as a message for no window; any other handle must exist.
bool Windows::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd != 0 && Find(hwnd) == nullptr) return false;
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = backend_.Now();
  m.pt = {static_cast<std::int16_t>(cursor_.x), static_cast<std::int16_t>(cursor_.y)};
  posted_.push_back(m);
  return true;
}

// Only sets a flag: NextMessage makes the WM_QUIT once posted_ has run empty, so messages already
// posted are still delivered.
void Windows::PostQuit(int code) {
  quit_ = true;
  quitCode_ = code;
}

// Makes a WM_PAINT for the first visible window that needs one. The pending flag is left set;
// Dispatch or DefWindowProc clears it, and until then the same window is found again.
bool Windows::TakePaint(MSG& msg) {
  // Parents before their children, top of the z-order first. The walk reuses its
  // storage: this runs for every message.
  std::vector<HWND>& stack = paintWalk_;
  stack.clear();
  // The stack pops from the back, so the handles go in reversed: for a z-order of A, B it pushes
  // B, then A, and visits A, A's children, then B.
  for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    const Window* w = Find(h);
    if (w == nullptr) continue;
    if (w->paintPending && IsVisible(*w)) {
      msg = MSG{};
      msg.hwnd = h;
      msg.message = WM_PAINT;
      msg.time = backend_.Now();
      return true;
    }
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
  }
  return false;
}

bool Windows::CaretShowing() const {
  const Window* f = Find(focus_);
  return f != nullptr && f->cls->kind == ControlKind::Edit && IsVisible(*f);
}

// Toggles the caret and invalidates the edit. On true, NextMessage loops again and finds the
// resulting paint instead of going to sleep.
bool Windows::BlinkCaret() {
  if (!CaretShowing()) return false;
  std::uint32_t now = backend_.Now();
  if (now < nextBlink_) return false;
  caretOn_ = !caretOn_;
  nextBlink_ = now + kCaretBlinkMs;
  Invalidate(focus_, false);
  return true;
}

// The earliest of the next blink and all timer due times; empty when there is neither a caret nor
// a timer to wait for.
std::optional<std::uint32_t> Windows::NextDeadline() const {
  std::optional<std::uint32_t> best;
  if (CaretShowing()) best = nextBlink_;
  for (const Timer& t : timers_)
    if (!best || t.due < *best) best = t.due;
  return best;
}

bool Windows::TakeTimer(MSG& msg) {
  std::uint32_t now = backend_.Now();
  Timer* due = nullptr;
  // Picks the timer that has been due longest; on a tie the earlier list entry wins. No timer
  // starves while another keeps coming due.
  for (Timer& t : timers_)
    if (t.due <= now && (due == nullptr || t.due < due->due)) due = &t;
  if (due == nullptr) return false;
  msg = MSG{};
  msg.hwnd = due->hwnd;
  msg.message = WM_TIMER;
  msg.wParam = static_cast<WPARAM>(due->id);
  msg.time = now;
  msg.pt = {static_cast<std::int16_t>(cursor_.x), static_cast<std::int16_t>(cursor_.y)};
  // Advancing from the old due time keeps the rhythm. With period 100 and due 1000, a call at 1050
  // gives 1100. A call at 1250 also gives 1100, which has passed, so the next line restarts from
  // now and gives 1350.
  due->due += due->period;
  // Late periods on a real clock coalesce into one message.
  if (due->due <= now) due->due = now + due->period;
  return true;
}

// Fills `msg` with the next message, in fixed priority: posted messages, quit, waiting input,
// paint, timers, caret blink. Input is not returned directly; HandleInput turns it into posted
// messages that the next round picks up. It returns only with a message, and HandleInput can leave
// it by throwing HostStop.
void Windows::NextMessage(MSG& msg) {
  for (;;) {
    if (!posted_.empty()) {
      msg = posted_.front();
      posted_.pop_front();
      return;
    }
    if (quit_) {
      // Cleared on delivery, so one PostQuit ends one message loop and a later loop can run.
      quit_ = false;
      msg = MSG{};
      msg.message = WM_QUIT;
      msg.wParam = static_cast<WPARAM>(quitCode_);
      msg.time = backend_.Now();
      return;
    }
    // Input already waiting comes before the made-up paint and timer messages,
    // also when a slow tick keeps a timer due all the time.
    if (std::optional<InputEvent> ev = backend_.Wait(backend_.Now())) {
      HandleInput(*ev);
      continue;
    }
    if (TakePaint(msg)) return;
    if (TakeTimer(msg)) return;
    if (BlinkCaret()) continue;
    Flush();
    std::optional<InputEvent> ev = backend_.Wait(NextDeadline());
    if (ev) HandleInput(*ev);
  }
}

// DeliverKey puts the character in bits 16 to 23 of lParam, where Windows keeps the scan code. For
// 'a' (0x61) lParam is 0x00610001 and the result is a WM_CHAR with wParam 0x61. It goes to the
// front of the queue so it is read before any later key.
bool Windows::Translate(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  auto ch = static_cast<WPARAM>((static_cast<DWORD>(msg.lParam) >> 16) & 0xFF);
  if (ch == 0) return false;
  MSG c = msg;
  c.message = msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  c.wParam = ch;
  posted_.push_front(c);
  return true;
}

LRESULT Windows::Dispatch(const MSG& msg) {
  if (msg.hwnd == 0) return 0;
  Window* w = Find(msg.hwnd);
  if (w == nullptr) return 0;
  LRESULT r = Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  if (msg.message == WM_PAINT) {
    // The handler may have destroyed the window, hence the second lookup. Clearing the flags here
    // covers handlers that never validate; otherwise TakePaint would return this window forever.
    if (Window* again = Find(msg.hwnd)) {
      again->paintPending = false;
      again->erasePending = false;
    }
  }
  return r;
}

// The id is 0xC000 plus the name's index, so entries must never be removed or reordered. Names
// match without regard to case, and a repeated name gets its first id. The size limit makes 0xFFFE
// the highest id; 0 means failure.
UINT Windows::RegisterWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  for (std::size_t i = 0; i < registered_.size(); ++i)
    if (EqualNoCase1252(registered_[i], name)) return static_cast<UINT>(0xC000 + i);
  if (registered_.size() >= 0x3FFF) return 0;
  registered_.emplace_back(name);
  return static_cast<UINT>(0xC000 + registered_.size() - 1);
}

UINT Windows::SetTimer(HWND hwnd, UINT id, UINT ms) {
  if (hwnd != 0 && Find(hwnd) == nullptr) return 0;
  // A period of 0 would leave the timer permanently due, so the minimum is 1 ms.
  std::uint32_t period = std::max<std::uint32_t>(1, ms);
  std::uint32_t now = backend_.Now();
  // Setting a timer again for the same window and id replaces it and restarts its period.
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
                timers_.end());
  timers_.push_back({hwnd, id, period, now + period});
  trace_.Event("timer-set", "hwnd=" + Trace::Hex4(hwnd) + " id=" + std::to_string(id) +
                                " ms=" + std::to_string(ms));
  return id != 0 ? id : 1;
}

// TakeTimer makes its messages on demand and does not queue them, so removing the entry leaves no
// stale WM_TIMER in posted_.
BOOL Windows::KillTimer(HWND hwnd, UINT id) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers_.end()) return FALSE;
  timers_.erase(it);
  trace_.Event("timer-kill", "hwnd=" + Trace::Hex4(hwnd) + " id=" + std::to_string(id));
  return TRUE;
}

WPARAM Windows::MouseKeys() const {
  WPARAM k = 0;
  if (buttonDown_[0]) k |= MK_LBUTTON;
  if (buttonDown_[1]) k |= MK_RBUTTON;
  if (buttonDown_[2]) k |= MK_MBUTTON;
  if (keyDown_[VK_SHIFT]) k |= MK_SHIFT;
  if (keyDown_[VK_CONTROL]) k |= MK_CONTROL;
  return k;
}

// Routes a mouse message to the capture window if it still exists, else to the window under the
// cursor. WM_SETCURSOR is sent at once, while the mouse message itself is posted. Both the send
// and the activation can destroy the target, so it is looked up again after each.
void Windows::DeliverMouse(UINT msg, WPARAM keys) {
  HWND h = capture_ != 0 && Find(capture_) != nullptr ? capture_ : WindowAt(cursor_);
  Window* w = Find(h);
  if (w == nullptr) return;
  HWND top = TopLevelOf(h);
  const Window* topWindow = Find(top);
  if (topWindow != nullptr && !Enabled(*topWindow)) {
    // A window disabled under a modal dialog gets no mouse input.
    Send(h, WM_SETCURSOR, h, MAKELONG(HTERROR, static_cast<WORD>(msg)));
    return;
  }
  Send(h, WM_SETCURSOR, h, MAKELONG(HTCLIENT, static_cast<WORD>(msg)));
  if ((w = Find(h)) == nullptr) return;
  bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  if (press && top != active_) {
    ActivateTop(top, false);
    if ((w = Find(h)) == nullptr) return;
  }
  // Positions are relative to the client area and packed as 16-bit words. With client left 100,
  // cursor x 150 gives 50; under capture, x 90 gives -10, stored as 0xFFF6.
  Rect c = ClientRectScreen(*w);
  LPARAM pos = MAKELONG(static_cast<WORD>(cursor_.x - c.left), static_cast<WORD>(cursor_.y - c.top));
  // Only the newest queued message may absorb the move; merging past a click would change the
  // order of events.
  if (msg == WM_MOUSEMOVE && !posted_.empty() && posted_.back().message == WM_MOUSEMOVE &&
      posted_.back().hwnd == h) {
    // Moves not yet read merge into one, as the input queue did.
    posted_.back().lParam = pos;
    posted_.back().wParam = keys;
    posted_.back().pt = {static_cast<std::int16_t>(cursor_.x), static_cast<std::int16_t>(cursor_.y)};
    return;
  }
  Post(h, msg, keys, pos);
}

// Posts a key message to the focus window, or to the active window when there is no focus. In
// lParam the low word is the repeat count 1, bit 29 means Alt is held, bit 30 that the key was
// down before, and bit 31 a release. F4 with Alt held and no character becomes WM_SYSKEYDOWN with
// 0x20000001, the bit DefWindowProc tests to close the window.
void Windows::DeliverKey(bool down, WORD vk, std::uint8_t ch) {
  HWND target = focus_ != 0 ? focus_ : active_;
  if (target == 0 || Find(target) == nullptr) return;
  bool alt = keyDown_[VK_MENU];
  bool sys = alt || vk == VK_MENU || vk == VK_F10;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  DWORD lp = 1u | (static_cast<DWORD>(ch) << 16);
  if (alt) lp |= 1u << 29;
  if (!down) lp |= (1u << 30) | (1u << 31);
  Post(target, msg, vk, static_cast<LPARAM>(lp));
}

void Windows::HandleInput(const InputEvent& ev) {
  switch (ev.kind) {
    case InputEvent::Kind::KeyDown: {
      WORD vk = static_cast<WORD>(ev.vk & 0xFF);
      // Read before the state is overwritten: a key that is already down is auto-repeating.
      bool repeat = keyDown_[vk];
      keyDown_[vk] = true;
      // The system keeps these chords for itself and tells the active window.
      if (vk == VK_ESCAPE && keyDown_[VK_CONTROL] && !keyDown_[VK_MENU]) {
        if (active_ != 0) Post(active_, WM_SYSCOMMAND, SC_TASKLIST, 0);
        return;
      }
      if (vk == VK_ESCAPE && keyDown_[VK_MENU]) {
        if (active_ != 0)
          Post(active_, WM_SYSCOMMAND, keyDown_[VK_SHIFT] ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
        return;
      }
      // With Ctrl held no character is passed on, so Translate makes no WM_CHAR for the key.
      std::uint8_t ch = keyDown_[VK_CONTROL] ? 0 : ev.ch;
      DeliverKey(true, vk, ch);
      if (repeat && !posted_.empty()) posted_.back().lParam |= static_cast<LPARAM>(1) << 30;
      return;
    }
    case InputEvent::Kind::KeyUp: {
      WORD vk = static_cast<WORD>(ev.vk & 0xFF);
      // Taken before the key is cleared, since the released key may be Alt itself. Another key
      // released under Alt gets 0xE0000001; Alt alone gets 0xC0000001.
      bool wasAlt = keyDown_[VK_MENU];
      keyDown_[vk] = false;
      if (vk == VK_MENU || wasAlt) {
        // Releases while Alt is held are system keys too.
        HWND target = focus_ != 0 ? focus_ : active_;
        if (target != 0) {
          DWORD lp = 1u | (1u << 30) | (1u << 31);
          if (wasAlt && vk != VK_MENU) lp |= 1u << 29;
          Post(target, WM_SYSKEYUP, vk, static_cast<LPARAM>(lp));
        }
        return;
      }
      DeliverKey(false, vk, 0);
      return;
    }
    case InputEvent::Kind::MouseMove: {
      // The inner max keeps the upper bound at 0 or more for an empty screen, as std::clamp
      // requires.
      int x = std::clamp(ev.x, 0, std::max(0, screen_.Width() - 1));
      int y = std::clamp(ev.y, 0, std::max(0, screen_.Height() - 1));
      if (x == cursor_.x && y == cursor_.y) return;
      cursor_ = {x, y};
      DeliverMouse(WM_MOUSEMOVE, MouseKeys());
      return;
    }
    case InputEvent::Kind::ButtonDown:
    case InputEvent::Kind::ButtonUp: {
      int b = std::clamp(ev.button, 0, 2);
      int x = std::clamp(ev.x, 0, std::max(0, screen_.Width() - 1));
      int y = std::clamp(ev.y, 0, std::max(0, screen_.Height() - 1));
      // A click at a new position first delivers a move there, so the target sees the cursor
      // arrive before the button changes.
      if (x != cursor_.x || y != cursor_.y) {
        cursor_ = {x, y};
        DeliverMouse(WM_MOUSEMOVE, MouseKeys());
      }
      bool down = ev.kind == InputEvent::Kind::ButtonDown;
      // Updated before MouseKeys() is read, so a press includes its own button flag and a release
      // does not.
      buttonDown_[b] = down;
      static constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
      // Each button's up message is its down message plus one, for example WM_LBUTTONDOWN 0x0201
      // and WM_LBUTTONUP 0x0202.
      DeliverMouse(down ? kDown[b] : static_cast<UINT>(kDown[b] + 1), MouseKeys());
      return;
    }
    case InputEvent::Kind::AppActivate: AppActivate(true); return;
    case InputEvent::Kind::AppDeactivate: AppActivate(false); return;
    case InputEvent::Kind::Quit: {
      // The display closed the screen: every top-level window is asked to close; a
      // second request ends the run.
      if (quitRequested_) throw HostStop{3};
      quitRequested_ = true;
      // Posting only appends to the queue, so zorder_ does not change under the loop; the windows
      // close later, when the messages are dispatched.
      for (HWND h : zorder_) Post(h, WM_CLOSE, 0, 0);
      return;
    }
  }
}

// Default handling for messages a window procedure passes on. `w` may dangle after DestroyWindow
// or a Send, so those cases return without touching it again.
LRESULT Windows::DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      // Both flags are cleared before the erase message goes out, because that handler may destroy
      // the window.
      w->paintPending = false;
      if (w->erasePending) {
        w->erasePending = false;
        HDC hdc = gdi_ != nullptr ? gdi_->GetDC(hwnd) : 0;
        Send(hwnd, WM_ERASEBKGND, hdc, 0);
        if (hdc != 0 && gdi_ != nullptr) gdi_->ReleaseDC(hwnd, hdc);
      }
      return 0;
    }
    case WM_ERASEBKGND: {
      if (gdi_ == nullptr || w->cls->background == 0) return 0;
      std::optional<Pixel> p = gdi_->BrushPixel(w->cls->background);
      if (!p) return 0;
      Surface& canvas = Canvas();
      for (const Rect& r : VisibleRegion(*w, ClientRectScreen(*w))) {
        canvas.Fill(r, *p);
        ScreenChanged(r);
      }
      return 1;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before comparing, so 0xF063 still
      // counts as SC_CLOSE (0xF060).
      if ((wParam & 0xFFF0) == SC_CLOSE) Send(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == 0x73 /* F4 */ && (static_cast<DWORD>(lParam) & (1u << 29)) != 0)
        Post(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_ACTIVATE:
      // Focus moves to the activated window only if it is not already on it or one of its
      // descendants, so a focused control keeps it.
      if (LOWORD(wParam) != WA_INACTIVE && (focus_ == 0 || TopLevelOf(focus_) != hwnd))
        SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE:
      // PaintWindow picks the caption colours from active_, so a top-level window must be
      // repainted when activation changes.
      if (w->parent == 0) Invalidate(hwnd, false);
      return TRUE;
    case WM_SETTEXT: {
      const char* s = static_cast<const char*>(ResolveFarPointer(lParam));
      SetText(hwnd, s != nullptr ? s : "");
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = static_cast<char*>(ResolveFarPointer(lParam));
      if (buf == nullptr || wParam == 0) return 0;
      // wParam is the buffer size including the terminator: with 5 and the text "Hello", four
      // characters are copied, then the zero, and 4 is returned.
      std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1u);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETCURSOR:
      if (w->cls->cursor != 0) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    default:
      return 0;
  }
}

}  // namespace drune::platform

/*
 * Runs push buttons and check boxes from one procedure, with the type bits of the window style
 * choosing the behaviour. Mouse and Space set the pressed flag on the way down and clear it on
 * release, where Click flips an automatic check box and tells the parent. Handlers change the
 * state and invalidate; drawing waits for WM_PAINT, which is handled through DefControlProc. Focus
 * changes are passed on so that the dialog's default button can follow.
 */
#include "user/controls/button.h"

#include <memory>
#include <string>

#include "look/colors.h"
#include "look/controls.h"
#include "user/controls/control_proc.h"
#include "user/dialog.h"

namespace drune::platform {

namespace {

struct ButtonState final : WindowExtra {
  UINT check = 0;
  bool pressed = false;  // held by the mouse or Space
  // Set only by a mouse press, so a mouse button-up after a Space press alone is no click.
  bool captured = false;
};

void Click(ControlServices& s, HWND hwnd) {
  const Window* w = s.Find(hwnd);
  ButtonState* b = s.State<ButtonState>(hwnd);
  if (w == nullptr || b == nullptr || !w->Enabled()) return;
  if ((w->style() & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    // Any nonzero check, 2 included, goes to 0. This comes before the notice, so the parent's
    // handler reads the new value.
    b->check = b->check != 0 ? 0 : 1;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  // Comes last, because the parent's handler may destroy the button; `w` and `b` are not touched
  // after it.
  NotifyParent(s, hwnd, BN_CLICKED);
}

void Paint(ControlServices& s, HWND hwnd) {
  const Window* w = s.Find(hwnd);
  const ButtonState* b = s.State<ButtonState>(hwnd);
  const Font* font = s.FontOf(hwnd);
  if (w == nullptr || b == nullptr || font == nullptr) return;
  const Rect r{0, 0, w->rect().Width(), w->rect().Height()};
  const DWORD type = w->style() & BS_TYPEMASK;
  const bool focused = GetFocus() == hwnd;
  s.Paint(hwnd, [&](Painter& p) {
    p.Fill(r, look::kDialogBackground);
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      look::DrawPushButton(p, r, w->text, *font, type == BS_DEFPUSHBUTTON, focused, b->pressed,
                           w->Enabled());
    } else {
      look::DrawCheckBox(p, r, w->text, *font, static_cast<int>(b->check), focused, w->Enabled());
    }
  });
}

LRESULT Proc(ControlServices& s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Window* w = s.Find(hwnd);
  ButtonState* b = s.State<ButtonState>(hwnd);
  if (w == nullptr || b == nullptr) return 0;
  const DWORD type = w->style() & BS_TYPEMASK;
  const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
  switch (msg) {
    case WM_GETDLGCODE:
      if (!push) return DLGC_BUTTON;
      return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_GETCHECK: return static_cast<LRESULT>(b->check);
    case BM_SETCHECK:
      if (!push) {
        b->check = wParam;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case BM_GETSTATE:
      // The low two bits carry the check, so a button with check 1, pressed and focused, gives 1 +
      // 4 + 8 = 13.
      return (b->check & 3) | (b->pressed ? 4 : 0) | (GetFocus() == hwnd ? 8 : 0);
    case BM_SETSTATE:
      b->pressed = wParam != 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      // The high word, with the WS_ bits, stays; the low word is replaced whole, so the sender
      // must supply its other bits too.
      s.SetStyle(hwnd, (w->style() & ~0xFFFFu) | wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      Click(s, hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      if (!w->Enabled()) return 0;
      SetFocus(hwnd);
      // SetFocus sends messages whose handlers may destroy the button, so its state is looked up
      // again before use.
      if (ButtonState* again = s.State<ButtonState>(hwnd)) {
        again->pressed = again->captured = true;
        s.SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_LBUTTONUP: {
      // Read before the flags are cleared: a click needs a press that began on this button and was
      // not cancelled by losing the focus.
      const bool wasPressed = b->pressed && b->captured;
      b->pressed = b->captured = false;
      if (s.Capture() == hwnd) s.ReleaseCapture();
      InvalidateRect(hwnd, nullptr, TRUE);
      POINT at;
      GetCursorPos(&at);
      // Releasing the mouse outside the button cancels the click, though the capture and the
      // pressed look are still undone.
      if (wasPressed && w->rect().Contains(Point{at.x, at.y})) Click(s, hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && w->Enabled()) {
        b->pressed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYUP:
      // A key-up counts only after a press seen here, so Space pressed in another window and
      // released in this one does nothing.
      if (wParam == VK_SPACE && b->pressed) {
        b->pressed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Click(s, hwnd);
      }
      return 0;
    case WM_SETFOCUS:
      if (w->parent != 0) s.FocusMoved(w->parent, hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS: {
      // Dropping the press here keeps a later key or mouse release from clicking a button that
      // lost the focus.
      b->pressed = false;
      const HWND focus = GetFocus();
      // Skipped when nothing has the focus, and while it stays in the dialog, where a button or
      // edit field that gains it makes its own call.
      if (w->parent != 0 && focus != 0 && s.TopLevelOf(focus) != w->parent)
        s.FocusMoved(w->parent, 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    default:
      return DefControlProc(s, hwnd, msg, wParam, lParam, &Paint);
  }
}

void Dump(const Window& w, DumpFields& out) {
  const auto* b = w.Extra<ButtonState>();
  const DWORD type = w.style() & BS_TYPEMASK;
  if (b != nullptr && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX))
    out.flags += " checked=" + std::to_string(b->check);
  if (type == BS_DEFPUSHBUTTON) out.flags += " default";
}

}  // namespace

ControlClass ButtonClass() {
  return {"BUTTON", &Proc, [] { return std::unique_ptr<WindowExtra>(new ButtonState); }, &Dump};
}

}  // namespace drune::platform

// The built-in controls: BUTTON (push, default push, check boxes), EDIT
// (single line, password) and STATIC (text, icon).
#include <algorithm>
#include <cstring>

#include "platform.h"
#include "windows.h"

namespace drune::platform {

// Turns messages for the button, edit and static controls into changes of per-window state and
// notifications to the parent. The static window procedures look up the window by handle and pass
// it to the matching member, which keeps its data in the window's control variant and leaves the
// rest to ControlDefault. State changes mark the window for repainting instead of drawing at once.
// Parents hear of clicks and edits through WM_COMMAND; as a handler may destroy the control, code
// that goes on afterwards looks the handle up again.
LRESULT Windows::ButtonWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Windows& wm = Platform::Current().windows();
  Window* w = wm.Find(hwnd);
  if (w == nullptr) return 0;
  return wm.ButtonProc(*w, msg, wParam, lParam);
}

LRESULT Windows::EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Windows& wm = Platform::Current().windows();
  Window* w = wm.Find(hwnd);
  if (w == nullptr) return 0;
  return wm.EditProc(*w, msg, wParam, lParam);
}

LRESULT Windows::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Windows& wm = Platform::Current().windows();
  Window* w = wm.Find(hwnd);
  if (w == nullptr) return 0;
  return wm.StaticProc(*w, msg, wParam, lParam);
}

// Packs WM_COMMAND the 16-bit way: the control id in wParam, the control's handle in the low word
// of lParam and the notification code in the high word. The parent's handler has run by the time
// this returns, so a caller must not count on the window still existing.
void Windows::NotifyParent(const Window& w, WORD code) {
  if (w.parent == 0) return;
  Send(w.parent, WM_COMMAND, static_cast<WPARAM>(w.id), MAKELONG(w.hwnd, code));
}

// Common end of a mouse click, the space bar and a dialog mnemonic. The check mark flips before
// the parent is told, so a handler that sends BM_GETCHECK reads the new state.
void Windows::ClickButton(Window& w) {
  if (!Enabled(w)) return;
  auto& b = std::get<ButtonState>(w.control);
  if ((w.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    // Any nonzero state, including a 2 set through BM_SETCHECK, goes back to 0.
    b.check = b.check != 0 ? 0 : 1;
    Invalidate(w.hwnd, true);
  }
  NotifyParent(w, BN_CLICKED);
}

// What every built-in control does with the messages it leaves alone: it paints
// itself whole, so it needs no erase.
LRESULT Windows::ControlDefault(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ENABLE:
      Invalidate(w.hwnd, true);
      return 0;
    case WM_PAINT:
      PaintTopLevel(w.hwnd);
      w.paintPending = w.erasePending = false;
      return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(w.hwnd, msg, wParam, lParam);
  }
}

LRESULT Windows::ButtonProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = w.hwnd;
  auto& b = std::get<ButtonState>(w.control);
  DWORD type = w.style & BS_TYPEMASK;
  bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
  switch (msg) {
    case WM_GETDLGCODE:
      if (!push) return DLGC_BUTTON;
      // The answer follows the style bits, which UpdateDefaultLook rewrites as the focus moves, so
      // it reports the present look and not the dialog's stored default id.
      return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_GETCHECK: return static_cast<LRESULT>(b.check);
    case BM_SETCHECK:
      if (!push) {
        b.check = wParam;
        Invalidate(hwnd, true);
      }
      return 0;
    // Bits 0 and 1 hold the check state, 4 means pressed and 8 means focused: a checked, focused
    // button that is not held down gives 1 + 8 = 9.
    case BM_GETSTATE: return (b.check & 3) | (b.pressed ? 4 : 0) | (focus_ == hwnd ? 8 : 0);
    case BM_SETSTATE:
      b.pressed = wParam != 0;
      Invalidate(hwnd, true);
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 bits belong to the button class. The WS_ bits above them must survive:
      // 0x50010001 with wParam 0 becomes 0x50010000.
      w.style = (w.style & ~0xFFFFu) | wParam;
      Invalidate(hwnd, true);
      return 0;
    case WM_LBUTTONDOWN:
      if (!Enabled(w)) return 0;
      SetFocus(hwnd);
      // Moving the focus sends messages whose handlers may destroy this button, so the references
      // taken at the top are not used again.
      if (Window* again = Find(hwnd)) {
        auto& bs = std::get<ButtonState>(again->control);
        bs.pressed = bs.captured = true;
        SetCapture(hwnd);
        Invalidate(hwnd, true);
      }
      return 0;
    case WM_LBUTTONUP: {
      // Both flags are needed: a press begun with the space bar sets no capture flag, and a
      // release without a press here sets neither.
      bool wasPressed = b.pressed && b.captured;
      b.pressed = b.captured = false;
      if (capture_ == hwnd) ReleaseCapture();
      Invalidate(hwnd, true);
      // Capture brings the release here even when the pointer has left the button; letting go
      // outside cancels the click.
      if (wasPressed && w.rect.Contains(cursor_)) ClickButton(w);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && Enabled(w)) {
        b.pressed = true;
        Invalidate(hwnd, true);
      }
      return 0;
    case WM_KEYUP:
      // The click comes on release, and only if the press was seen here. Losing the focus clears
      // the flag, so space held down while the focus moves away clicks nothing.
      if (wParam == VK_SPACE && b.pressed) {
        b.pressed = false;
        Invalidate(hwnd, true);
        ClickButton(w);
      }
      return 0;
    case WM_SETFOCUS:
      if (w.parent != 0) UpdateDefaultLook(w.parent, hwnd);
      Invalidate(hwnd, true);
      return 0;
    case WM_KILLFOCUS:
      if (Window* again = Find(hwnd)) {
        auto& bs = std::get<ButtonState>(again->control);
        bs.pressed = false;
        // When the focus is now in another top-level window, the look goes back to the dialog's
        // default button. For moves inside the dialog, the button or edit gaining the focus does
        // this in its own WM_SETFOCUS.
        if (again->parent != 0 && focus_ != 0 && TopLevelOf(focus_) != again->parent)
          UpdateDefaultLook(again->parent, 0);
      }
      Invalidate(hwnd, true);
      return 0;
    default: return ControlDefault(w, msg, wParam, lParam);
  }
}

LRESULT Windows::EditProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = w.hwnd;
  auto& e = std::get<EditState>(w.control);
  // Sends EN_UPDATE, then EN_CHANGE if the control outlived the first. Callers must be finished
  // with the edit state before calling this, since either handler may destroy the window.
  auto changed = [&]() {
    Invalidate(hwnd, true);
    NotifyParent(w, EN_UPDATE);
    if (Window* again = Find(hwnd)) NotifyParent(*again, EN_CHANGE);
  };
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_LIMITTEXT:
      // Zero selects 30000. The limit is checked only for typed characters; WM_SETTEXT may store a
      // longer text.
      e.limit = wParam != 0 ? wParam : 30000;
      return 0;
    case EM_GETSEL: return MAKELONG(static_cast<WORD>(e.caret), static_cast<WORD>(e.caret));
    case EM_SETSEL:
      // Only the low word counts, as no selection range is kept. Clamping holds the caret within 0
      // to the text length: 0xFFFF on a five-byte text gives 5.
      e.caret = std::min<std::size_t>(e.text.size(), LOWORD(static_cast<DWORD>(lParam)));
      Invalidate(hwnd, true);
      return 0;
    case WM_SETTEXT: {
      const char* s = static_cast<const char*>(ResolveFarPointer(lParam));
      e.text = s != nullptr ? s : "";
      e.caret = e.text.size();
      changed();
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = static_cast<char*>(ResolveFarPointer(lParam));
      if (buf == nullptr || wParam == 0) return 0;
      // wParam counts the terminator too: a ten-byte text and a size of 5 copy four bytes and a
      // NUL. Size 0 has been turned away above, or the subtraction would wrap.
      std::size_t n = std::min<std::size_t>(e.text.size(), wParam - 1u);
      std::memcpy(buf, e.text.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e.text.size());
    case WM_CHAR: {
      if (!Enabled(w)) return 0;
      // Unsigned, so that Windows-1252 letters above 127 pass the test for 32 and up instead of
      // counting as negative.
      auto ch = static_cast<unsigned char>(wParam & 0xFF);
      if (ch == 8) {
        if (e.caret == 0) return 0;
        e.text.erase(e.caret - 1, 1);
        --e.caret;
        changed();
      } else if (ch >= 32 && ch != 127) {
        if (e.text.size() >= e.limit) return 0;  // full: the key is refused
        e.text.insert(e.caret, 1, static_cast<char>(ch));
        ++e.caret;
        changed();
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (!Enabled(w)) return 0;
      switch (wParam) {
        case VK_DELETE:
          if (e.caret < e.text.size()) {
            e.text.erase(e.caret, 1);
            changed();
          }
          return 0;
        case VK_LEFT:
          if (e.caret > 0) --e.caret;
          break;
        case VK_RIGHT:
          if (e.caret < e.text.size()) ++e.caret;
          break;
        case VK_HOME: e.caret = 0; break;
        case VK_END: e.caret = e.text.size(); break;
        default: return 0;
      }
      Invalidate(hwnd, true);
      return 0;
    case WM_LBUTTONDOWN:
      if (Enabled(w)) SetFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
      e.caret = e.text.size();
      caretOn_ = true;
      // Starts a full blink period with the caret showing, so it is visible as soon as the control
      // gains the focus.
      nextBlink_ = backend_.Now() + kCaretBlinkMs;
      Invalidate(hwnd, true);
      if (w.parent != 0) UpdateDefaultLook(w.parent, hwnd);
      if (Window* again = Find(hwnd)) NotifyParent(*again, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Invalidate(hwnd, true);
      NotifyParent(w, EN_KILLFOCUS);
      return 0;
    default: return ControlDefault(w, msg, wParam, lParam);
  }
}

LRESULT Windows::StaticProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = w.hwnd;
  auto& s = std::get<StaticState>(w.control);
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case STM_SETICON: {
      HICON old = s.icon;
      s.icon = wParam;
      if ((w.style & SS_TYPEMASK) == SS_ICON) {
        // An icon control takes the size of its icon.
        w.rect.right = w.rect.left + 32;
        w.rect.bottom = w.rect.top + 32;
      }
      Invalidate(hwnd, true);
      return old;
    }
    case STM_GETICON: return s.icon;
    case WM_SETTEXT: {
      // The text itself is kept by DefWindowProc; only the repaint is added here.
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      Invalidate(hwnd, true);
      return r;
    }
    default: return ControlDefault(w, msg, wParam, lParam);
  }
}

}  // namespace drune::platform

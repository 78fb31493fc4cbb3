/*
 * Holds the text, caret position and typing limit of an edit control and reacts to its window
 * messages. EditClass hands out a descriptor whose factory creates an EditState for a window, and
 * Proc fetches that state anew for each message. Handlers that alter the text finish through
 * Changed, which requests a repaint and then notifies the parent; caret moves only request the
 * repaint. Messages Proc doesn't handle go to DefControlProc, which calls Paint back for WM_PAINT.
 */
#include "user/controls/edit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/secret.h"
#include "core/trace.h"
#include "look/controls.h"
#include "user/controls/control_proc.h"

namespace drune::platform {

namespace {

// The field's text: a password field's in a Secret (locked, wiped as it
// changes and when the field goes), any other in a string.
class EditText {
 public:
  // Proc calls this on each message to a password field, so it must be harmless to repeat: an
  // existing Secret and its contents stay.
  void Protect() {
    if (!secret_) secret_ = std::make_unique<Secret>();
  }
  std::size_t size() const { return secret_ ? secret_->size() : plain_.size(); }
  // A view into the live storage, not a copy: take it again after any change to the text.
  std::string_view view() const { return secret_ ? secret_->view() : std::string_view(plain_); }
  // False where it does not fit (a password field's room is its Secret's).
  bool Insert(std::size_t at, char c) {
    if (secret_) return secret_->Insert(at, c);
    plain_.insert(at, 1, c);
    return true;
  }
  void Erase(std::size_t at) {
    if (secret_) {
      secret_->Erase(at);
    } else {
      plain_.erase(at, 1);
    }
  }
  // Text that does not fit a password field's Secret leaves the field empty, not cut short.
  void Assign(std::string_view text) {
    if (!secret_) {
      plain_.assign(text);
    } else if (!secret_->Assign(text)) {
      secret_->Clear();
    }
  }

 private:
  std::string plain_;
  // Null for an ordinary field; once set, every accessor uses it in place of plain_.
  std::unique_ptr<Secret> secret_;
};

struct EditState final : WindowExtra {
  EditText text;
  // The insertion point, from 0 (before the first character) to text.size() (after the last); the
  // Insert and Erase calls rely on that range.
  std::size_t caret = 0;
  // Checked only when a character is typed: WM_SETTEXT may exceed it, and lowering it does not
  // shorten the text.
  std::size_t limit = 30000;
};

// The text changed: it shows, and the parent hears of it.
void Changed(ControlServices& s, HWND hwnd) {
  // The parent's handlers run inside these notifications and may destroy the field, so callers
  // must not use their Window or EditState pointers afterwards. NotifyParent looks the window up
  // again each time and does nothing once it is gone.
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(s, hwnd, EN_UPDATE);
  NotifyParent(s, hwnd, EN_CHANGE);
}

void Paint(ControlServices& s, HWND hwnd) {
  const Window* w = s.Find(hwnd);
  const EditState* e = s.State<EditState>(hwnd);
  const Font* font = s.FontOf(hwnd);
  // With no font nothing is drawn, yet DefControlProc still validates the window.
  if (w == nullptr || e == nullptr || font == nullptr) return;
  const Rect r{0, 0, w->rect().Width(), w->rect().Height()};
  // A password field passes only stars to the drawing code, one per character, so caret positions
  // match those of the real text.
  const std::string shown =
      (w->style() & ES_PASSWORD) != 0 ? std::string(e->text.size(), '*') : std::string(e->text.view());
  const bool focused = GetFocus() == hwnd;
  s.Paint(hwnd, [&](Painter& p) {
    look::DrawEdit(p, r, shown, *font, (w->style() & WS_BORDER) != 0, w->Enabled(), focused,
                   focused && s.CaretOn(hwnd), static_cast<int>(e->caret));
  });
}

LRESULT Proc(ControlServices& s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Window* w = s.Find(hwnd);
  EditState* e = s.State<EditState>(hwnd);
  if (w == nullptr || e == nullptr) return 0;
  // This comes before any handler touches the text, so a password field's first character or
  // WM_SETTEXT already goes into the Secret.
  if ((w->style() & ES_PASSWORD) != 0) e->text.Protect();
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_LIMITTEXT:
      e->limit = wParam != 0 ? wParam : 30000;
      return 0;
    // There is no selection range, so start and end are both the caret: at position 3 the result
    // is 0x00030003.
    case EM_GETSEL: return MAKELONG(static_cast<WORD>(e->caret), static_cast<WORD>(e->caret));
    case EM_SETSEL:
      // Only the low word of lParam counts, cut to the text's length: 9 in a five-character field
      // puts the caret at 5.
      e->caret = std::min<std::size_t>(e->text.size(), LOWORD(static_cast<DWORD>(lParam)));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      const char* text = static_cast<const char*>(LParamToPointer(lParam));
      e->text.Assign(text != nullptr ? text : "");
      e->caret = e->text.size();
      Changed(s, hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = static_cast<char*>(LParamToPointer(lParam));
      if (buf == nullptr || wParam == 0) return 0;
      // wParam counts the terminator too: with five characters and wParam 4, three are copied and
      // 3 is returned. The zero check above keeps the subtraction from wrapping.
      const std::size_t n = std::min<std::size_t>(e->text.size(), wParam - 1u);
      std::memcpy(buf, e->text.view().data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e->text.size());
    case WM_CHAR: {
      if (!w->Enabled()) return 0;
      // Unsigned, so that codes 128 to 255 pass the test for printable characters below instead of
      // turning negative.
      const auto ch = static_cast<unsigned char>(wParam & 0xFF);
      if (ch == 8) {
        if (e->caret == 0) return 0;
        // Backspace removes the character before the caret: in "abc" with the caret at 2 it erases
        // index 1, leaving "ac" and the caret at 1.
        e->text.Erase(e->caret - 1);
        --e->caret;
        Changed(s, hwnd);
      } else if (ch >= 32 && ch != 127) {
        // Full: the key is refused.
        if (e->text.size() >= e->limit || !e->text.Insert(e->caret, static_cast<char>(ch))) return 0;
        // The caret must step past the new character before Changed runs, since the parent may
        // query the field from its handler.
        ++e->caret;
        Changed(s, hwnd);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (!w->Enabled()) return 0;
      switch (wParam) {
        case VK_DELETE:
          if (e->caret < e->text.size()) {
            // Delete takes the character after the caret, so the caret index stays as it is.
            e->text.Erase(e->caret);
            Changed(s, hwnd);
          }
          return 0;
        case VK_LEFT:
          if (e->caret > 0) --e->caret;
          break;
        case VK_RIGHT:
          if (e->caret < e->text.size()) ++e->caret;
          break;
        case VK_HOME: e->caret = 0; break;
        case VK_END: e->caret = e->text.size(); break;
        default: return 0;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      if (w->Enabled()) SetFocus(hwnd);
      return 0;
    case WM_SETFOCUS: {
      e->caret = e->text.size();
      s.CreateCaret(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      // The parent is read before FocusMoved, and only the handles are used from there on.
      const HWND parent = w->parent;
      if (parent != 0) s.FocusMoved(parent, hwnd);
      NotifyParent(s, hwnd, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      s.DestroyCaret(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(s, hwnd, EN_KILLFOCUS);
      return 0;
    default:
      return DefControlProc(s, hwnd, msg, wParam, lParam, &Paint);
  }
}

void Dump(const Window& w, DumpFields& out) {
  const auto* e = w.Extra<EditState>();
  if (e == nullptr) return;
  // A password field never shows its text.
  out.text = (w.style() & ES_PASSWORD) != 0 ? "(" + std::to_string(e->text.size()) + " chars)"
                                            : Trace::Quoted(std::string(e->text.view()));
}

}  // namespace

// The captureless lambda converts to the plain function pointer ControlClass wants; the caller
// owns the state it returns.
ControlClass EditClass() {
  return {"EDIT", &Proc, [] { return std::unique_ptr<WindowExtra>(new EditState); }, &Dump};
}

}  // namespace drune::platform

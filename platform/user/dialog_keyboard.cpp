/*
 * Turns key messages for a dialog and its controls into focus moves, button clicks and WM_COMMAND
 * messages. Handle first checks that the message belongs to the dialog, then asks the control
 * through WM_GETDLGCODE whether it wants the key for itself; a true return tells the caller to
 * skip normal translation and dispatch. Tab and label mnemonics both use NextTabStop to choose the
 * control that gets the focus. Messages sent on the way can run module code that destroys windows,
 * so handles are looked up again after a send.
 */
#include "user/dialog_keyboard.h"

#include <algorithm>
#include <vector>

#include "look/text_layout.h"
#include "text/cp1252.h"
#include "user/dialog.h"

namespace drune::platform {

DialogKeyboard::DialogKeyboard(WindowTree& tree, MessageQueue& queue, Activation& activation,
                               const InputRouter& input)
    : tree_(tree), queue_(queue), activation_(activation), input_(input) {}

HWND DialogKeyboard::NextTabStop(HWND dlg, HWND from, bool backward) const {
  const Window* d = tree_.Find(dlg);
  if (d == nullptr || d->children.empty()) return 0;
  const std::vector<HWND>& kids = d->children;
  auto usable = [&](HWND h) {
    const Window* c = tree_.Find(h);
    return c != nullptr && (c->style() & WS_TABSTOP) != 0 && c->Visible() && c->Enabled();
  };
  // Start from the direct child that holds `from`.
  HWND start = from;
  // Climbs from a nested window to the direct child of the dialog that contains it. When `from` is
  // 0 or lies outside the dialog, nothing in `kids` matches and the search begins at one end.
  while (start != 0) {
    const Window* c = tree_.Find(start);
    if (c == nullptr || c->parent == dlg) break;
    start = c->parent;
  }
  auto it = std::find(kids.begin(), kids.end(), start);
  const std::size_t n = kids.size();
  // Not found: the first step lands on the first (or last) child.
  const std::size_t pos = it == kids.end() ? (backward ? 0 : n - 1)
                                           : static_cast<std::size_t>(it - kids.begin());
  // Step n comes back to the starting child, so a sole tab stop is found again; 0 means that no
  // child is usable.
  for (std::size_t step = 1; step <= n; ++step) {
    // Adding n before subtracting keeps the unsigned index from wrapping. With n = 4 and pos = 0,
    // backward step 1 gives (0 + 4 - 1) % 4 = 3, the last child.
    const std::size_t i = backward ? (pos + n - step % n) % n : (pos + step) % n;
    if (usable(kids[i])) return kids[i];
  }
  return 0;
}

bool DialogKeyboard::Mnemonic(HWND dlg, char letter) {
  const Window* d = tree_.Find(dlg);
  if (d == nullptr) return false;
  // A copy, because the sends below can run module code that adds or destroys children during the
  // loop.
  const std::vector<HWND> kids = d->children;
  for (HWND kid : kids) {
    const Window* c = tree_.Find(kid);
    if (c == nullptr || !c->Enabled() || !c->Visible()) continue;
    const LRESULT code = queue_.Send(kid, WM_GETDLGCODE, 0, 0);
    // The control may have been destroyed while answering, so the pointer from before the send is
    // not used again.
    c = tree_.Find(kid);
    if (c == nullptr) continue;
    const DWORD style = c->style();
    const bool label = (code & DLGC_STATIC) != 0 && (style & SS_TYPEMASK) != SS_ICON &&
                       (style & SS_NOPREFIX) == 0;
    const bool button = (code & DLGC_BUTTON) != 0;
    if (!label && !button) continue;
    if (look::MnemonicOf(c->text) != letter) continue;
    if (button) {
      activation_.SetFocus(kid);
      queue_.Send(kid, BM_CLICK, 0, 0);
    } else {
      // The search wraps, so a label placed last leads to the first tab stop. The mnemonic counts
      // as handled even when no stop is found.
      const HWND next = NextTabStop(dlg, kid, false);
      if (next != 0) activation_.SetFocus(next);
    }
    return true;
  }
  return false;
}

bool DialogKeyboard::Handle(HWND dlg, MSG& msg) {
  if (msg.hwnd == 0 || tree_.TopLevelOf(msg.hwnd) != dlg) return false;
  if (tree_.Find(dlg) == nullptr) return false;
  switch (msg.message) {
    case WM_KEYDOWN: {
      const bool ctrl = input_.KeyDown(VK_CONTROL);
      // The dialog window itself is not asked; its code stays 0, so it claims no keys.
      const LRESULT code = msg.hwnd != dlg ? queue_.Send(msg.hwnd, WM_GETDLGCODE, msg.wParam, 0) : 0;
      if ((code & DLGC_WANTALLKEYS) != 0) return false;
      switch (msg.wParam) {
        case VK_TAB: {
          if (ctrl || (code & DLGC_WANTTAB) != 0) return false;
          const HWND next = NextTabStop(dlg, activation_.Focus(), input_.KeyDown(VK_SHIFT));
          if (next != 0) activation_.SetFocus(next);
          return true;
        }
        case VK_RETURN: {
          const HWND focus = activation_.Focus();
          const Window* f = tree_.Find(focus);
          WORD id = 0;
          if (f != nullptr && f->parent == dlg &&
              (queue_.Send(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
            // Looked up again because the send may have destroyed the button; the id is then 0.
            id = static_cast<WORD>(tree_.Find(focus) != nullptr ? tree_.Find(focus)->id : 0);
          } else {
            const DialogState* state = DialogOf(tree_.Find(dlg));
            id = state != nullptr && state->defId != 0 ? state->defId : static_cast<WORD>(IDOK);
          }
          const HWND ctl = DialogItem(tree_, dlg, static_cast<std::int16_t>(id));
          // A disabled button swallows the key without a command. A control that does not exist
          // holds nothing back, so IDOK still reaches a dialog without such a button.
          if (const Window* c = tree_.Find(ctl); c != nullptr && !c->Enabled()) return true;
          queue_.Send(dlg, WM_COMMAND, id, MAKELONG(ctl, BN_CLICKED));
          return true;
        }
        case VK_ESCAPE: {
          const HWND ctl = DialogItem(tree_, dlg, IDCANCEL);
          if (const Window* c = tree_.Find(ctl); c != nullptr && !c->Enabled()) return true;
          queue_.Send(dlg, WM_COMMAND, IDCANCEL, MAKELONG(ctl, BN_CLICKED));
          return true;
        }
        default:
          return false;
      }
    }
    case WM_CHAR:
      // The characters of keys the dialog has taken.
      return msg.wParam == '\t' || msg.wParam == '\r' || msg.wParam == 0x1B;
    case WM_SYSCHAR: {
      const char letter = UpperChar1252(static_cast<char>(msg.wParam));
      return letter != 0 && Mnemonic(dlg, letter);
    }
    default:
      return false;
  }
}

}  // namespace drune::platform

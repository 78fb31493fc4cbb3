/*
 * Restyles a dialog's push buttons so that at most one is asked to look like the default. Follow
 * picks the focused push button, or else the item with the saved id, and sends a style change only
 * to buttons that differ. SetId changes that id and applies the choice again.
 */
#include "user/default_button.h"

#include <vector>

#include "user/dialog.h"

namespace drune::platform {

bool DefaultButton::IsPushButton(HWND hwnd) {
  if (tree_.Find(hwnd) == nullptr) return false;
  const LRESULT code = queue_.Send(hwnd, WM_GETDLGCODE, 0, 0);
  return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void DefaultButton::Follow(HWND dlg, HWND focus) {
  const Window* d = tree_.Find(dlg);
  const DialogState* state = DialogOf(d);
  if (state == nullptr) return;
  const WORD defId = state->defId;
  // Copied, like the id, because the messages sent below run window procedures that may change or
  // destroy the dialog.
  const std::vector<HWND> children = d->children;
  const Window* f = tree_.Find(focus);
  HWND look = 0;
  if (f != nullptr && f->parent == dlg && IsPushButton(focus)) {
    look = focus;
  } else if (defId != 0) {
    look = DialogItem(tree_, dlg, defId);
  }
  for (HWND h : children) {
    if (!IsPushButton(h)) continue;
    // Looked up after the query, whose handler may have destroyed the child.
    const Window* c = tree_.Find(h);
    const DWORD want = h == look ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if (c == nullptr || (c->style() & BS_TYPEMASK) == want) continue;
    queue_.Send(h, BM_SETSTYLE, static_cast<WPARAM>((c->style() & 0xFFFF & ~BS_TYPEMASK) | want), 0);
  }
}

void DefaultButton::SetId(HWND dlg, WORD id, HWND focus) {
  DialogState* state = DialogOf(tree_.Find(dlg));
  if (state == nullptr) return;
  state->defId = id;
  Follow(dlg, focus);
}

}  // namespace drune::platform

/*
 * Builds dialogs from templates, runs them modally and supplies the default behaviour of their
 * window class. DialogBox calls Create, which makes a hidden window with its controls and sends
 * WM_INITDIALOG, then shows the dialog and stays in RunModal until its state says ended. EndDialog
 * only records the result and sets that flag; DialogBox destroys the window afterwards. Messages
 * reach Proc, which asks the module's dialog procedure first. Module code can destroy a window
 * during nearly any of these calls, so state is looked up again after them.
 */
#include "user/dialog_manager.h"

#include <memory>
#include <string>

#include "look/colors.h"
#include "look/frame.h"
#include "user/dialog.h"

namespace drune::platform {

namespace {

void DumpDialog(const Window& w, DumpFields& out) {
  if (const DialogState* d = DialogOf(&w); d != nullptr && d->templateId != 0)
    out.flags += " template=" + std::to_string(d->templateId);
}

}  // namespace

// The class's procedure captures this, so the manager must stay at the same address for as long as
// the class can receive messages.
DialogManager::DialogManager(ClassRegistry& classes, const DialogParts& parts) : parts_(parts) {
  WindowClass cls;
  cls.name = kDialogClass;
  cls.cursor = 1;  // the arrow
  cls.proc = [this](HWND h, UINT m, WPARAM w, LPARAM l) { return Proc(h, m, w, l); };
  cls.dump = &DumpDialog;
  classes.Add(std::move(cls));
}

const Font* DialogManager::DialogFont(std::string_view face, int points) const {
  if (parts_.fonts == nullptr) return nullptr;
  // The dialog manager of that desktop drew the template's face in bold.
  return &parts_.fonts->Get(face, points, true);
}

HWND DialogManager::Create(const DialogTemplate& tpl, HWND owner, FARPROC proc,
                           HINSTANCE instance) {
  WindowTree& tree = parts_.tree;
  const Font* font = (tpl.style & DS_SETFONT) != 0 ? DialogFont(tpl.faceName, tpl.pointSize)
                                                   : DialogFont("System", 10);
  // Without fonts, 8 by 16 stands in as the base unit, which makes one dialog unit two pixels both
  // ways.
  const Point base = font != nullptr ? FontEngine::BaseUnits(*font) : Point{8, 16};
  // Multiplying before dividing keeps the fraction until the end: with a base width of 7, 10 units
  // give 70 / 4 = 17 pixels, where 7 / 4 first would give 10.
  auto px = [&](int du) { return du * base.x / 4; };
  auto py = [&](int du) { return du * base.y / 8; };

  Point origin;
  if (const Window* o = tree.Find(owner)) {
    const Rect oc = tree.ClientRect(*o);
    origin = {oc.left, oc.top};
  }
  const DWORD exStyle = (tpl.style & DS_MODALFRAME) != 0 ? WS_EX_DLGMODALFRAME : 0;
  // The dialog is created hidden whatever the template says, so WM_INITDIALOG can fill in the
  // controls before DialogBox shows it.
  const DWORD style = tpl.style & ~WS_VISIBLE;
  const look::FrameInsets in = look::Insets(style, exStyle, tree.Frames());
  // The template's size is that of the client area; the frame's insets are added around it.
  const Rect client{origin.x + px(tpl.x), origin.y + py(tpl.y),
                    origin.x + px(tpl.x) + px(tpl.cx), origin.y + py(tpl.y) + py(tpl.cy)};
  Rect frame{client.left - in.left, client.top - in.top, client.right + in.right,
             client.bottom + in.bottom};
  // Keep the dialog on the primary monitor where it fits.
  const Rect& screen = tree.Primary();
  // Right and bottom are corrected before left and top, so a dialog too large for the screen keeps
  // its top left corner visible. On a screen 640 wide, a frame from 0 to 700 moves to -60 and then
  // back to 0.
  if (frame.right > screen.Width()) frame = frame.Offset(screen.Width() - frame.right, 0);
  if (frame.bottom > screen.Height()) frame = frame.Offset(0, screen.Height() - frame.bottom);
  if (frame.left < 0) frame = frame.Offset(-frame.left, 0);
  if (frame.top < 0) frame = frame.Offset(0, -frame.top);

  auto state = std::make_unique<DialogState>();
  state->templateId = tpl.id;
  state->proc = proc;
  // Replaces the IDOK that DialogState starts with: 0 means that the template has no default push
  // button. With several, the last one wins.
  state->defId = 0;
  for (const DialogItemTemplate& item : tpl.items)
    if (item.className == "BUTTON" && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      state->defId = static_cast<WORD>(item.id);

  WindowLifecycle& windows = parts_.windows;
  // The window takes over the state here, so from now on it is reached through DialogOf.
  const HWND dlg = windows.Create(exStyle, kDialogClass, tpl.caption, style, frame.left, frame.top,
                                  frame.Width(), frame.Height(), owner, 0, instance,
                                  std::move(state), font);
  if (dlg == 0) return 0;
  for (const DialogItemTemplate& item : tpl.items) {
    const HWND c = windows.Create(0, item.className, item.text, item.style, px(item.x), py(item.y),
                                  px(item.cx), py(item.cy), dlg, static_cast<HMENU>(item.id),
                                  instance);
    // One control that cannot be made fails the whole dialog, and DialogBox then returns -1.
    if (c == 0) {
      windows.Destroy(dlg);
      return 0;
    }
  }
  HWND first = parts_.keyboard.NextTabStop(dlg, 0, false);
  // The procedure gets the first tab stop as wParam; a nonzero answer asks for the focus to be set
  // here, zero leaves it alone. It may also have destroyed the dialog.
  const LRESULT setFocus = parts_.queue.Send(dlg, WM_INITDIALOG, first, 0);
  if (tree.Find(dlg) == nullptr) return 0;
  if (setFocus != 0) {
    // Searched again because the procedure may have changed which controls are usable.
    first = parts_.keyboard.NextTabStop(dlg, 0, false);
    if (first != 0) parts_.activation.SetFocus(first);
  }
  return dlg;
}

int DialogManager::DialogBox(HINSTANCE instance, UINT templateId, HWND owner, FARPROC proc) {
  WindowTree& tree = parts_.tree;
  const DialogTemplate* tpl = parts_.resources.Dialog(templateId);
  if (tpl == nullptr || parts_.procs.Dialog(proc) == nullptr) return -1;
  if (owner != 0 && tree.Find(owner) == nullptr) owner = 0;
  // An owner given as a child window is replaced by its top-level window, which is the one
  // disabled.
  const HWND ownerTop = owner != 0 ? tree.TopLevelOf(owner) : 0;

  const HWND dlg = Create(*tpl, ownerTop, proc, instance);
  if (dlg == 0) return -1;
  parts_.trace.Event("dialog-open", "template=" + std::to_string(templateId) + " hwnd=" +
                                        Trace::Hex4(dlg) + " owner=" + Trace::Hex4(ownerTop));
  // References rather than bare handles, as either window may go while module code runs and a
  // freed handle can be given out again.
  const WindowRef dialog = tree.Ref(dlg);
  const WindowRef owning = tree.Ref(ownerTop);
  // An owner that was already disabled, say by an outer dialog, must not be enabled when this one
  // ends.
  const bool reenable = owning && owning->Enabled();
  // A procedure may call EndDialog during WM_INITDIALOG; the dialog is then never shown and its
  // result is returned directly.
  if (const DialogState* d = DialogOf(dialog.get()); d != nullptr && !d->ended) {
    if (reenable) parts_.windows.Enable(ownerTop, false);
    parts_.windows.Show(dlg, SW_SHOWNORMAL);
    RunModal(dlg);
  }
  const DialogState* d = DialogOf(dialog.get());
  // A dialog destroyed without going through EndDialog yields 0.
  const int result = d != nullptr ? d->result : 0;
  // The owner is enabled before the dialog is destroyed, so it can already take input when the
  // dialog's window goes.
  if (reenable && owning) parts_.windows.Enable(ownerTop, true);
  if (d != nullptr) parts_.windows.Destroy(dlg);
  parts_.trace.Event("dialog-end", "template=" + std::to_string(templateId) + " hwnd=" +
                                       Trace::Hex4(dlg) + " result=" + std::to_string(result));
  return result;
}

void DialogManager::EndDialog(HWND dlg, int result) {
  DialogState* d = DialogOf(parts_.tree.Find(dlg));
  if (d == nullptr) return;
  d->ended = true;
  // Only 16 bits are kept: 65535 comes back from DialogBox as -1.
  d->result = static_cast<std::int16_t>(result);
}

void DialogManager::RunModal(HWND dlg) {
  const WindowRef dialog = parts_.tree.Ref(dlg);
  for (;;) {
    const DialogState* d = DialogOf(dialog.get());
    // Tested before waiting for a message, so a dialog ended by the last dispatch closes without
    // needing another.
    if (d == nullptr || d->ended) return;
    MSG m;
    parts_.pump.Next(m);
    if (m.message == WM_QUIT) {
      // Ends the dialog and leaves the quit message for the loop outside.
      parts_.queue.PostQuit(m.wParam);
      // The result is left untouched, so it is 0 unless EndDialog has set one.
      if (DialogState* again = DialogOf(dialog.get())) again->ended = true;
      return;
    }
    if (parts_.hooks.CallMsgFilter(m, MSGF_DIALOGBOX)) continue;
    if (parts_.keyboard.Handle(dlg, m)) continue;
    parts_.pump.Translate(m);
    parts_.pump.Dispatch(m);
  }
}

LRESULT DialogManager::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowTree& tree = parts_.tree;
  const DialogState* state = DialogOf(tree.Find(hwnd));
  if (state == nullptr) return parts_.defaults.Handle(hwnd, msg, wParam, lParam);
  if (const DLGPROC fn = parts_.procs.Dialog(state->proc)) {
    const BOOL handled = fn(hwnd, msg, wParam, lParam);
    // The raw answer goes back to Create, which decides about the focus by it; for other messages
    // nonzero just means handled.
    if (msg == WM_INITDIALOG) return handled;
    if (handled != 0) return 0;
    // The procedure may have destroyed the dialog, and the old pointer with it.
    state = DialogOf(tree.Find(hwnd));
    if (state == nullptr) return 0;
  } else if (msg == WM_INITDIALOG) {
    return TRUE;
  }
  Activation& activation = parts_.activation;
  switch (msg) {
    case WM_COMMAND:
      // In a message box Cancel, and so Escape too, ends with IDOK. Elsewhere a command the
      // procedure left alone does nothing.
      if (state->messageBox && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(hwnd, IDOK);
      return 0;
    // Losing activation stores the focused control; regaining it returns there if that control is
    // still in this dialog and enabled, else to the first tab stop, else to the dialog itself.
    // Focus already inside the dialog is not moved.
    case WM_ACTIVATE: {
      const HWND focus = activation.Focus();
      if (LOWORD(wParam) != WA_INACTIVE) {
        const Window* saved = tree.Find(state->focusSaved);
        const HWND target = saved != nullptr && tree.TopLevelOf(state->focusSaved) == hwnd &&
                                    saved->Enabled()
                                ? state->focusSaved
                                : parts_.keyboard.NextTabStop(hwnd, 0, false);
        if (focus == 0 || tree.TopLevelOf(focus) != hwnd)
          activation.SetFocus(target != 0 ? target : hwnd);
      } else if (focus != 0 && tree.TopLevelOf(focus) == hwnd) {
        DialogOf(tree.Find(hwnd))->focusSaved = focus;
      }
      return 0;
    }
    // The dialog window passes the focus on to its first tab stop and keeps it only when there is
    // none.
    case WM_SETFOCUS: {
      const HWND target = parts_.keyboard.NextTabStop(hwnd, 0, false);
      if (target != 0) activation.SetFocus(target);
      return 0;
    }
    case WM_CLOSE:
      // Closing becomes a posted Cancel command, so the dialog procedure decides whether the
      // dialog ends.
      parts_.queue.Post(hwnd, WM_COMMAND, IDCANCEL,
                        MAKELONG(GetDlgItem(hwnd, IDCANCEL), BN_CLICKED));
      return 0;
    case DM_GETDEFID:
      // The id is in the low word and DC_HASDEFID in the high one; a plain 0 means no default.
      return state->defId != 0 ? MAKELONG(state->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      parts_.defaultButton.SetId(hwnd, wParam, activation.Focus());
      return TRUE;
    case WM_ERASEBKGND:
      // Reports the background as erased, since WM_PAINT passes the dialog's colour to PaintFrame.
      return 1;
    case WM_PAINT:
      parts_.painting.PaintFrame(hwnd, activation.Active() == hwnd, look::kDialogBackground);
      parts_.painting.Validate(hwnd);
      return 0;
    default:
      return parts_.defaults.Handle(hwnd, msg, wParam, lParam);
  }
}

}  // namespace drune::platform

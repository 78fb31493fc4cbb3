// The dialog manager: dialogs from templates, the modal loop with its message
// filter, the dialog keyboard, default buttons, message boxes, system menus.
#include <algorithm>
#include <cstring>

#include "fonts.h"
#include "gdi.h"
#include "platform.h"
#include "text.h"
#include "trace.h"
#include "windows.h"

namespace drune::platform {

namespace {

// Builds dialogs and message boxes, runs them modally, and keeps the tables of procedures, hooks,
// menus and icons behind the handles given to the application. The modal loop offers a message to
// the filter hook, then to the dialog keyboard, and only then translates and dispatches it;
// DialogProc asks the application's procedure before its own defaults. EndDialog merely marks the
// dialog, and the function that started the loop destroys the window. Handles and tokens are a
// base plus a vector index, so entries in the middle are reused or marked dead, not erased.
// Handlers may destroy windows, hence the repeated lookups by handle.
bool IsPushButton(const Window& w) {
  if (w.cls->kind != ControlKind::Button) return false;
  DWORD t = w.style & BS_TYPEMASK;
  return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
}

}  // namespace

LRESULT Windows::DialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Platform::Current().windows().DialogProc(hwnd, msg, wParam, lParam);
}

const Font* Windows::DialogFont(std::string_view face, int points) {
  if (fonts_ == nullptr) return nullptr;
  // The dialog manager of that desktop drew the template's face in bold.
  return &fonts_->Get(face, points, true);
}

// Base units are the font's character cell, from which all template measures are scaled.
Point Windows::BaseUnits(const Font* font) const {
  if (font == nullptr) return {8, 16};  // the system font's
  return FontEngine::BaseUnits(*font);
}

HWND Windows::CreateDialogWindow(const DialogTemplate& tpl, HWND owner, FARPROC proc,
                                 HINSTANCE instance) {
  const Font* font = (tpl.style & DS_SETFONT) != 0 ? DialogFont(tpl.faceName, tpl.pointSize)
                                                  : DialogFont("System", 10);
  Point base = BaseUnits(font);
  // Four horizontal dialog units make one base width and eight vertical ones a base height. With a
  // base of 8 by 16, 100 units across are 200 pixels and 50 down are 100. Fractions are dropped.
  auto px = [&](int du) { return du * base.x / 4; };
  auto py = [&](int du) { return du * base.y / 8; };

  Point origin;
  if (const Window* o = Find(owner)) {
    Rect oc = ClientRectScreen(*o);
    origin = {oc.left, oc.top};
  }
  DWORD exStyle = (tpl.style & DS_MODALFRAME) != 0 ? WS_EX_DLGMODALFRAME : 0;
  // The dialog is created hidden, so its controls and WM_INITDIALOG can set it up before DialogBox
  // shows it.
  DWORD style = tpl.style & ~WS_VISIBLE;
  // FrameOf needs a window to measure, and the real one does not exist yet; this one only carries
  // the two style words.
  Window probe;
  probe.style = style;
  probe.exStyle = exStyle;
  FrameInsets in = FrameOf(probe);
  // Position and size are converted apart and then added, so rounding cannot make the width depend
  // on the position. The template measures the client area; the frame is added around it below.
  Rect client{origin.x + px(tpl.x), origin.y + py(tpl.y), origin.x + px(tpl.x) + px(tpl.cx),
              origin.y + py(tpl.y) + py(tpl.cy)};
  Rect frame{client.left - in.left, client.top - in.top, client.right + in.right,
             client.bottom + in.bottom};
  // Keep the dialog on the screen where it fits.
  if (frame.right > screen_.Width()) frame = frame.Offset(screen_.Width() - frame.right, 0);
  if (frame.bottom > screen_.Height()) frame = frame.Offset(0, screen_.Height() - frame.bottom);
  // Left and top are corrected last, so a dialog too big for the screen keeps its top left corner
  // in view. A frame 700 wide on a 640 screen is first moved to -60, then back to 0.
  if (frame.left < 0) frame = frame.Offset(-frame.left, 0);
  if (frame.top < 0) frame = frame.Offset(0, -frame.top);

  auto state = std::make_unique<DialogState>();
  state->templateId = tpl.id;
  state->proc = proc;
  state->font = font;
  state->defId = 0;
  // If several items are default push buttons, the last one gives the default id. With none it
  // stays 0, and Enter falls back to IDOK.
  for (const DialogItemTemplate& item : tpl.items)
    if (item.className == "BUTTON" && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      state->defId = static_cast<WORD>(item.id);

  // The window takes ownership of the state here, so everything in it has to be filled in before
  // this call.
  HWND dlg = CreateWindowEx(exStyle, "#32770", tpl.caption, style, frame.left, frame.top,
                            frame.Width(), frame.Height(), owner, 0, instance, std::move(state));
  if (dlg == 0) return 0;
  for (const DialogItemTemplate& item : tpl.items) {
    HWND c = CreateWindowEx(0, item.className, item.text, item.style, px(item.x), py(item.y),
                            px(item.cx), py(item.cy), dlg, static_cast<HMENU>(item.id), instance);
    // A dialog is created whole or not at all: one control that fails takes down the dialog and
    // the controls made before it.
    if (c == 0) {
      DestroyWindow(dlg);
      return 0;
    }
  }
  // WM_INITDIALOG gets the first tab stop in wParam. A nonzero answer asks for the focus to be set
  // here; zero means the procedure has placed it itself.
  HWND first = NextTabStop(dlg, 0, false);
  LRESULT setFocus = Send(dlg, WM_INITDIALOG, first, 0);
  if (Find(dlg) == nullptr) return 0;
  if (setFocus != 0) {
    // Searched again, because the procedure may have hidden, disabled or destroyed the control
    // found before.
    first = NextTabStop(dlg, 0, false);
    if (first != 0) SetFocus(first);
  }
  return dlg;
}

// Runs a dialog to its end and returns the value given to EndDialog. The result is -1 when the
// template or procedure is unknown or creation fails, and 0 when the dialog was destroyed before
// its result could be read.
int Windows::DialogBox(HINSTANCE instance, UINT templateId, HWND owner, FARPROC proc) {
  const DialogTemplate* tpl = nullptr;
  for (const DialogTemplate& t : resources_.dialogs)
    if (t.id == templateId) tpl = &t;
  // The subtraction wraps for a token below the base, so the slot counts only together with the
  // test against kProcBase. The other table lookups follow the same pattern.
  std::size_t slot = proc - kProcBase;
  bool procOk = proc >= kProcBase && slot < procs_.size() &&
                std::holds_alternative<DLGPROC>(procs_[slot].fn);
  if (tpl == nullptr || !procOk) return -1;
  if (owner != 0 && Find(owner) == nullptr) owner = 0;
  // A control may be named as owner, but it is its whole top-level window that gets disabled.
  HWND ownerTop = owner != 0 ? TopLevelOf(owner) : 0;

  HWND dlg = CreateDialogWindow(*tpl, ownerTop, proc, instance);
  if (dlg == 0) return -1;
  trace_.Event("dialog-open", "template=" + std::to_string(templateId) + " hwnd=" +
                                  Trace::Hex4(dlg) + " owner=" + Trace::Hex4(ownerTop));
  // Remembers whether this call is the one to disable the owner. An owner already disabled, for
  // instance by an outer dialog, must stay so when this one closes.
  bool reenable = ownerTop != 0 && Find(ownerTop) != nullptr && Enabled(*Find(ownerTop));
  Window* d = Find(dlg);
  // A procedure may call EndDialog during WM_INITDIALOG. The dialog is then never shown and no
  // loop runs, but its result is still returned.
  if (d != nullptr && !d->dialog->ended) {
    if (reenable) EnableWindow(ownerTop, false);
    ShowWindow(dlg, SW_SHOWNORMAL);
    RunModal(dlg);
  }
  d = Find(dlg);
  int result = d != nullptr ? d->dialog->result : 0;
  // The owner is enabled before the dialog is destroyed, so it is able to take the activation when
  // the dialog goes.
  if (reenable && Find(ownerTop) != nullptr) EnableWindow(ownerTop, true);
  if (d != nullptr) DestroyWindow(dlg);
  trace_.Event("dialog-end", "template=" + std::to_string(templateId) + " hwnd=" +
                                 Trace::Hex4(dlg) + " result=" + std::to_string(result));
  return result;
}

// Only records the outcome; the window stays valid until the running handler returns and the modal
// loop sees the flag. The result is cut to a signed 16-bit value, so 40000 comes back as -25536.
void Windows::EndDialog(HWND dlg, int result) {
  Window* w = Find(dlg);
  if (w == nullptr || !w->dialog) return;
  w->dialog->ended = true;
  w->dialog->result = static_cast<std::int16_t>(result);
}

void Windows::RunModal(HWND dlg) {
  for (;;) {
    // Looked up on every turn, since the message just handled may have destroyed the dialog.
    Window* w = Find(dlg);
    if (w == nullptr || w->dialog->ended) return;
    MSG m;
    NextMessage(m);
    if (m.message == WM_QUIT) {
      // Ends the dialog and leaves the quit message for the loop outside.
      PostQuit(m.wParam);
      if ((w = Find(dlg)) != nullptr) w->dialog->ended = true;
      return;
    }
    // The hook comes first, so it can see or swallow keys such as Tab and Escape before the dialog
    // keyboard acts on them.
    if (CallMsgFilter(m, MSGF_DIALOGBOX)) continue;
    if (IsDialogMessage(dlg, m)) continue;
    Translate(m);
    Dispatch(m);
  }
}

// Calls only the newest hook; an older one runs if that hook passes the call on through
// DefHookProc. A nonzero answer means the message is used up. A hook whose procedure has been
// freed fails the type test and is skipped.
bool Windows::CallMsgFilter(MSG& msg, int code) {
  if (hooks_.empty()) return false;
  FARPROC top = hooks_.back();
  std::size_t slot = top - kProcBase;
  if (top < kProcBase || slot >= procs_.size() || !std::holds_alternative<HOOKPROC>(procs_[slot].fn))
    return false;
  HOOKPROC fn = std::get<HOOKPROC>(procs_[slot].fn);
  // The message's address travels as a token that ResolveFarPointer turns back. It holds only
  // during the call, and each push needs its pop, as tokens follow stack order.
  LPARAM token = PushFarPointer(&msg);
  LRESULT r = fn(static_cast<std::int16_t>(code), 0, token);
  PopFarPointer();
  return r != 0;
}

// Walks the dialog's direct children in a circle from the given control and returns the next one
// that is visible, enabled and a tab stop. It returns the starting control itself when no other
// qualifies, and 0 when none does.
HWND Windows::NextTabStop(HWND dlg, HWND from, bool backward) const {
  const Window* d = Find(dlg);
  if (d == nullptr || d->children.empty()) return 0;
  const std::vector<HWND>& kids = d->children;
  auto usable = [&](HWND h) {
    const Window* c = Find(h);
    return c != nullptr && (c->style & WS_TABSTOP) != 0 && (c->style & WS_VISIBLE) != 0 &&
           Enabled(*c);
  };
  // Start from the direct child that holds `from`.
  HWND start = from;
  // Climbs to the child directly under the dialog. A null handle, or one from another window, ends
  // as not found, and the search then begins at the edge of the list.
  while (start != 0) {
    const Window* c = Find(start);
    if (c == nullptr || c->parent == dlg) break;
    start = c->parent;
  }
  auto it = std::find(kids.begin(), kids.end(), start);
  std::size_t n = kids.size();
  std::size_t pos;
  if (it == kids.end()) {
    pos = backward ? 0 : n - 1;  // so the first step lands on the first (or last) child
  } else {
    pos = static_cast<std::size_t>(it - kids.begin());
  }
  for (std::size_t step = 1; step <= n; ++step) {
    // Adding n keeps the unsigned sum from going below zero. With four children and position 1,
    // the third step backward gives (1 + 4 - 3) % 4 = 2; the last step returns to the start.
    std::size_t i = backward ? (pos + n - step % n) % n : (pos + step) % n;
    if (usable(kids[i])) return kids[i];
  }
  return 0;
}

// Gives the default look to one push button at most: the focused one if it is a direct child,
// otherwise the one with the default id. Only the style bits change; the stored default id does
// not, so the look can return to it later.
void Windows::UpdateDefaultLook(HWND dlg, HWND focus) {
  Window* d = Find(dlg);
  if (d == nullptr || !d->dialog) return;
  const Window* f = Find(focus);
  HWND lookOwner = 0;
  if (f != nullptr && f->parent == dlg && IsPushButton(*f)) {
    lookOwner = focus;
  } else if (d->dialog->defId != 0) {
    lookOwner = GetDlgItem(dlg, d->dialog->defId);
  }
  for (HWND h : d->children) {
    Window* c = Find(h);
    if (c == nullptr || !IsPushButton(*c)) continue;
    DWORD want = h == lookOwner ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((c->style & BS_TYPEMASK) != want) {
      c->style = (c->style & ~BS_TYPEMASK) | want;
      Invalidate(h, true);
    }
  }
}

void Windows::SetDefaultId(HWND dlg, WORD id) {
  Window* d = Find(dlg);
  if (d == nullptr || !d->dialog) return;
  d->dialog->defId = id;
  // Worked out from the present focus, so a focused push button keeps the look even though the
  // default id is now another.
  UpdateDefaultLook(dlg, focus_);
}

// Returns true when the dialog has used the message up, and the modal loop then neither translates
// nor dispatches it. Messages for windows outside this dialog are refused at once.
bool Windows::IsDialogMessage(HWND dlg, MSG& msg) {
  if (msg.hwnd == 0 || TopLevelOf(msg.hwnd) != dlg) return false;
  Window* d = Find(dlg);
  if (d == nullptr) return false;
  switch (msg.message) {
    case WM_KEYDOWN: {
      bool ctrl = keyDown_[VK_CONTROL];
      // The control is asked which keys it wants for itself before the dialog takes any. The edit
      // control here claims characters and arrows but not Tab, so Tab still moves the focus.
      LRESULT code = msg.hwnd != dlg ? Send(msg.hwnd, WM_GETDLGCODE, msg.wParam, 0) : 0;
      if ((code & DLGC_WANTALLKEYS) != 0) return false;
      switch (msg.wParam) {
        case VK_TAB: {
          if (ctrl || (code & DLGC_WANTTAB) != 0) return false;
          HWND next = NextTabStop(dlg, focus_, keyDown_[VK_SHIFT]);
          if (next != 0) SetFocus(next);
          return true;
        }
        case VK_RETURN: {
          const Window* f = Find(focus_);
          WORD id = 0;
          // Enter presses the focused push button, else the default button, else IDOK. With the
          // focus on a Cancel button, Enter therefore cancels.
          if (f != nullptr && f->parent == dlg && IsPushButton(*f)) {
            id = static_cast<WORD>(f->id);
          } else {
            id = d->dialog->defId != 0 ? d->dialog->defId : static_cast<WORD>(IDOK);
          }
          HWND ctl = GetDlgItem(dlg, static_cast<std::int16_t>(id));
          // A disabled button swallows the key without a command. If no control has the id, the
          // command is still sent, with a null control handle.
          if (const Window* c = Find(ctl); c != nullptr && !Enabled(*c)) return true;
          Send(dlg, WM_COMMAND, id, MAKELONG(ctl, BN_CLICKED));
          return true;
        }
        case VK_ESCAPE: {
          // Escape works as Enter does but with IDCANCEL, so a dialog without a Cancel button gets
          // the command too.
          HWND ctl = GetDlgItem(dlg, IDCANCEL);
          if (const Window* c = Find(ctl); c != nullptr && !Enabled(*c)) return true;
          Send(dlg, WM_COMMAND, IDCANCEL, MAKELONG(ctl, BN_CLICKED));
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
      char letter = UpperChar1252(static_cast<char>(msg.wParam));
      if (letter == 0) return false;
      // A copy, because the handle is used again after SetFocus, whose handlers may change the
      // dialog's list of children.
      const std::vector<HWND> kids = d->children;
      for (std::size_t i = 0; i < kids.size(); ++i) {
        Window* c = Find(kids[i]);
        if (c == nullptr || !Enabled(*c) || (c->style & WS_VISIBLE) == 0) continue;
        // Icons and SS_NOPREFIX texts have no mnemonic: an ampersand there is plain text. Edit
        // controls are passed over, so what the user typed is never taken for one.
        if ((c->cls->kind == ControlKind::Static && (c->style & SS_TYPEMASK) != SS_ICON &&
             (c->style & SS_NOPREFIX) == 0) ||
            c->cls->kind == ControlKind::Button) {
          // The first match in child order wins when two controls share a letter.
          if (look::MnemonicOf(c->text) != letter) continue;
          if (c->cls->kind == ControlKind::Button) {
            SetFocus(kids[i]);
            if (Window* b = Find(kids[i])) ClickButton(*b);
          } else {
            // A label cannot take the focus, so its letter leads to the next tab stop after it.
            // The template must therefore list a label just before its control.
            HWND next = NextTabStop(dlg, kids[i], false);
            if (next != 0) SetFocus(next);
          }
          return true;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

LRESULT Windows::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr || !w->dialog) return DefWindowProc(hwnd, msg, wParam, lParam);
  FARPROC token = w->dialog->proc;
  std::size_t slot = token - kProcBase;
  if (token >= kProcBase && slot < procs_.size() &&
      std::holds_alternative<DLGPROC>(procs_[slot].fn)) {
    DLGPROC fn = std::get<DLGPROC>(procs_[slot].fn);
    BOOL handled = fn(hwnd, msg, wParam, lParam);
    // The answer to WM_INITDIALOG is passed back as it is, because CreateDialogWindow decides
    // about the focus by it. For other messages nonzero just means handled, and the sender gets 0.
    if (msg == WM_INITDIALOG) return handled;
    if (handled != 0) return 0;
    if ((w = Find(hwnd)) == nullptr) return 0;
  } else if (msg == WM_INITDIALOG) {
    return TRUE;
  }
  DialogState& d = *w->dialog;
  switch (msg) {
    case WM_COMMAND:
      // A message box has only an OK button, so Escape and closing the window, which arrive as
      // IDCANCEL, also end it with IDOK.
      if (d.messageBox && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(hwnd, IDOK);
      return 0;
    case WM_ACTIVATE:
      // On activation the focus returns to the control saved when the dialog last went inactive,
      // if it still exists here and is enabled. Otherwise the first tab stop gets it, or the
      // dialog itself when there is none. A focus already inside is left alone.
      if (LOWORD(wParam) != WA_INACTIVE) {
        const Window* saved = Find(d.focusSaved);
        HWND target = saved != nullptr && TopLevelOf(d.focusSaved) == hwnd && Enabled(*saved)
                          ? d.focusSaved
                          : NextTabStop(hwnd, 0, false);
        if (focus_ == 0 || TopLevelOf(focus_) != hwnd) SetFocus(target != 0 ? target : hwnd);
      } else if (focus_ != 0 && TopLevelOf(focus_) == hwnd) {
        d.focusSaved = focus_;
      }
      return 0;
    case WM_SETFOCUS: {
      // The dialog hands the focus on to its first tab stop and keeps it only when there is none.
      HWND target = NextTabStop(hwnd, 0, false);
      if (target != 0) SetFocus(target);
      return 0;
    }
    case WM_CLOSE:
      // Closing becomes a posted Cancel command, so the application's procedure decides whether
      // the dialog ends; nothing is destroyed here.
      Post(hwnd, WM_COMMAND, IDCANCEL, MAKELONG(GetDlgItem(hwnd, IDCANCEL), BN_CLICKED));
      return 0;
    case DM_GETDEFID:
      // The high word tells a real id from the plain 0 returned when no default is set.
      return d.defId != 0 ? MAKELONG(d.defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      SetDefaultId(hwnd, wParam);
      return TRUE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintTopLevel(hwnd);
      if (Window* again = Find(hwnd)) again->paintPending = again->erasePending = false;
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Searches direct children only and returns the first match. Ids compare as signed 16-bit numbers,
// so 0xFFFF and -1 find the same control.
HWND Windows::GetDlgItem(HWND dlg, int id) const {
  const Window* d = Find(dlg);
  if (d == nullptr) return 0;
  for (HWND h : d->children)
    if (const Window* c = Find(h); c != nullptr && c->id == static_cast<std::int16_t>(id)) return h;
  return 0;
}

int Windows::MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style) {
  if (owner != 0 && Find(owner) == nullptr) owner = 0;
  HWND ownerTop = owner != 0 ? TopLevelOf(owner) : 0;
  trace_.Event("messagebox", "owner=" + Trace::Hex4(ownerTop) + " style=" + Trace::Hex4(style) +
                                 " caption=" + Trace::Quoted(caption) +
                                 " text=" + Trace::Quoted(text));
  const Font* font = fonts_ != nullptr ? &look::SystemFont(*fonts_) : nullptr;
  // Without fonts the box cannot be laid out, so the call answers as if OK had been pressed. The
  // trace entry has been written by then.
  if (font == nullptr) return IDOK;
  MessageBoxGeometry g = LayoutBox(text, caption, style, font);

  auto state = std::make_unique<DialogState>();
  state->messageBox = true;
  state->font = font;
  state->defId = IDOK;
  HWND box = CreateWindowEx(look::kMessageBoxExStyle, "#32770", caption, look::kMessageBoxStyle, g.window.left,
                            g.window.top, g.window.Width(), g.window.Height(), ownerTop, 0,
                            kInstance, std::move(state));
  if (box == 0) return 0;
  // The layout is in screen pixels, but child windows are placed from the parent's client corner,
  // so that corner is subtracted from each rectangle.
  Rect client = ClientRectScreen(*Find(box));
  auto rel = [&](const Rect& r) { return r.Offset(-client.left, -client.top); };
  UINT icon = 0;
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: icon = IDI_HAND; break;
    case MB_ICONQUESTION: icon = IDI_QUESTION; break;
    case MB_ICONEXCLAMATION: icon = IDI_EXCLAMATION; break;
    case MB_ICONASTERISK: icon = IDI_ASTERISK; break;
    default: break;
  }
  if (icon != 0) {
    HWND st = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_ICON, g.icon.x - client.left,
                             g.icon.y - client.top, 32, 32, box, static_cast<HMENU>(-1), kInstance);
    if (st != 0) Send(st, STM_SETICON, LoadIcon(0, icon), 0);
  }
  Rect t = rel(g.text);
  // SS_NOPREFIX shows an ampersand in the message as it is and keeps IsDialogMessage from reading
  // it as a mnemonic.
  CreateWindowEx(0, "STATIC", text, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, t.left, t.top,
                 t.Width(), t.Height(), box, static_cast<HMENU>(0xFFFF), kInstance);
  Rect b = rel(g.button);
  HWND ok = CreateWindowEx(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                           b.left, b.top, b.Width(), b.Height(), box, static_cast<HMENU>(IDOK),
                           kInstance);
  bool reenable = ownerTop != 0 && Enabled(*Find(ownerTop));
  if (reenable) EnableWindow(ownerTop, false);
  ShowWindow(box, SW_SHOWNORMAL);
  if (ok != 0) SetFocus(ok);
  RunModal(box);
  Window* w = Find(box);
  // If a handler has already destroyed the box, the answer is IDOK.
  int result = w != nullptr ? w->dialog->result : IDOK;
  if (reenable && Find(ownerTop) != nullptr) EnableWindow(ownerTop, true);
  if (w != nullptr) DestroyWindow(box);
  return result;
}

// Gives a window one menu handle and returns it again on later calls. Reverting makes the close
// item available again, kills the old handle and returns 0. Dead entries stay in the vector, since
// erasing one would shift the handles of other windows.
HMENU Windows::GetSystemMenu(HWND hwnd, bool revert) {
  Window* w = Find(hwnd);
  if (w == nullptr || (w->style & WS_SYSMENU) == 0) return 0;
  if (revert) {
    w->closeGrayed = false;
    for (Menu& m : menus_)
      if (m.owner == hwnd) m.live = false;
    return 0;
  }
  for (std::size_t i = 0; i < menus_.size(); ++i)
    if (menus_[i].owner == hwnd && menus_[i].live) return static_cast<HMENU>(kMenuBase + i);
  menus_.push_back({hwnd, true});
  return static_cast<HMENU>(kMenuBase + menus_.size() - 1);
}

// Returns the item's previous state, or -1 for a dead handle or unknown item. Graying SC_CLOSE
// twice gives 0 first and MF_GRAYED | MF_DISABLED the second time.
int Windows::EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::size_t slot = static_cast<std::size_t>(menu) - kMenuBase;
  if (menu < kMenuBase || slot >= menus_.size() || !menus_[slot].live) return -1;
  Window* w = Find(menus_[slot].owner);
  if (w == nullptr) return -1;
  if ((flags & 0x0400) != 0) return -1;  // by position: not kept
  switch (item) {
    case SC_CLOSE: {
      int prev = w->closeGrayed ? static_cast<int>(MF_GRAYED | MF_DISABLED) : 0;
      w->closeGrayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
      return prev;
    }
    // These items are accepted, but no state is kept for them.
    case SC_MOVE:
    case SC_TASKLIST:
      return 0;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------- instances and hooks

FARPROC Windows::AddProc(const Proc& proc) {
  // Freed slots are filled first, so a token may come to stand for another procedure after
  // FreeProcInstance. A token must not be used once it is freed.
  for (std::size_t i = 0; i < procs_.size(); ++i)
    if (std::holds_alternative<std::monostate>(procs_[i].fn)) {
      procs_[i] = proc;
      return static_cast<FARPROC>(kProcBase + i);
    }
  if (procs_.size() >= 0xFFFF) return 0;
  procs_.push_back(proc);
  return static_cast<FARPROC>(kProcBase + procs_.size() - 1);
}

FARPROC Windows::MakeProcInstance(DLGPROC proc) { return proc != nullptr ? AddProc({proc}) : 0; }
FARPROC Windows::MakeProcInstance(HOOKPROC proc) { return proc != nullptr ? AddProc({proc}) : 0; }

void Windows::FreeProcInstance(FARPROC token) {
  std::size_t slot = token - kProcBase;
  if (token < kProcBase || slot >= procs_.size()) return;
  if (std::holds_alternative<PROCENTRY>(procs_[slot].fn)) return;  // exported entries stay
  // The slot is emptied, not erased, so other tokens keep their index. Until it is filled again,
  // the old token fails the type tests of its users.
  procs_[slot].fn = std::monostate{};
}

FARPROC Windows::SetWindowsHook(int id, FARPROC hook) {
  std::size_t slot = hook - kProcBase;
  if (id != WH_MSGFILTER || hook < kProcBase || slot >= procs_.size() ||
      !std::holds_alternative<HOOKPROC>(procs_[slot].fn))
    return 0;
  // The caller keeps this token and hands it to DefHookProc to reach the older hook. Zero means
  // either that there was none or that the hook was refused.
  FARPROC previous = hooks_.empty() ? 0 : hooks_.back();
  hooks_.push_back(hook);
  return previous;
}

BOOL Windows::UnhookWindowsHook(int id, FARPROC hook) {
  if (id != WH_MSGFILTER) return FALSE;
  auto it = std::find(hooks_.rbegin(), hooks_.rend(), hook);
  if (it == hooks_.rend()) return FALSE;
  // The search runs from the newest end, so a hook installed twice loses its latest entry. A
  // reverse iterator's base lies one element further on, hence the step before converting: in {a,
  // b, a}, removing a erases index 2.
  hooks_.erase(std::next(it).base());
  return TRUE;
}

DWORD Windows::DefHookProc(int code, WPARAM wParam, LPARAM lParam, FARPROC* next) {
  if (next == nullptr || *next == 0) return 0;
  FARPROC token = *next;
  std::size_t slot = token - kProcBase;
  if (token < kProcBase || slot >= procs_.size() ||
      !std::holds_alternative<HOOKPROC>(procs_[slot].fn))
    return 0;
  // The next hook may have been removed since its token was saved; only one still installed is
  // called.
  if (std::find(hooks_.begin(), hooks_.end(), token) == hooks_.end()) return 0;
  return static_cast<DWORD>(std::get<HOOKPROC>(procs_[slot].fn)(static_cast<std::int16_t>(code),
                                                                wParam, lParam));
}

// Stands in for a pointer that need not fit in an LPARAM. The token is the base plus the stack
// depth, so after popping, the next push gives the same number for another pointer.
LPARAM Windows::PushFarPointer(void* p) {
  farPointers_.push_back(p);
  return static_cast<LPARAM>(kFarBase + farPointers_.size() - 1);
}

void Windows::PopFarPointer() {
  if (!farPointers_.empty()) farPointers_.pop_back();
}

// A value that is no current token gives null, so message handlers have to allow for it.
LPVOID Windows::ResolveFarPointer(LPARAM token) const {
  auto t = static_cast<DWORD>(token);
  std::size_t slot = t - kFarBase;
  if (t < kFarBase || slot >= farPointers_.size()) return nullptr;
  return farPointers_[slot];
}

namespace {

void PenRegisterPenApp(WORD flags, BOOL on) {
  if (!Platform::Exists()) return;
  Platform::Current().trace().Event("pen", "RegisterPenApp " + std::to_string(flags) + " " +
                                               std::to_string(on));
}

}  // namespace

FARPROC Windows::GetProcAddress(HMODULE module, std::string_view name) {
  if (!pen_ || module != kPenModule || name != "RegisterPenApp") return 0;
  auto entry = reinterpret_cast<PROCENTRY>(&PenRegisterPenApp);
  // The entry is registered once, so repeated calls return the same token. FreeProcInstance leaves
  // it in place.
  for (std::size_t i = 0; i < procs_.size(); ++i)
    if (std::holds_alternative<PROCENTRY>(procs_[i].fn) && std::get<PROCENTRY>(procs_[i].fn) == entry)
      return static_cast<FARPROC>(kProcBase + i);
  return AddProc({entry});
}

// Returns the stored function under one common pointer type. The caller must cast it back to its
// real signature before calling it.
PROCENTRY Windows::ProcEntry(FARPROC token) const {
  std::size_t slot = token - kProcBase;
  if (token < kProcBase || slot >= procs_.size()) return nullptr;
  const auto& fn = procs_[slot].fn;
  if (std::holds_alternative<PROCENTRY>(fn)) return std::get<PROCENTRY>(fn);
  if (std::holds_alternative<DLGPROC>(fn)) return reinterpret_cast<PROCENTRY>(std::get<DLGPROC>(fn));
  if (std::holds_alternative<HOOKPROC>(fn))
    return reinterpret_cast<PROCENTRY>(std::get<HOOKPROC>(fn));
  return nullptr;
}

// ---------------------------------------------------------------- resources and help

int Windows::LoadString(HINSTANCE instance, UINT id, char* buffer, int size) const {
  (void)instance;
  if (buffer == nullptr || size <= 0) return 0;
  for (const StringResource& s : resources_.strings) {
    if (s.id != id) continue;
    // The size includes the terminator: "Hello" into four bytes gives "Hel" and returns 3. An
    // unknown id leaves an empty string and returns 0.
    std::size_t n = std::min<std::size_t>(s.text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, s.text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  buffer[0] = '\0';
  return 0;
}

HICON Windows::LoadIcon(HINSTANCE instance, UINT id) {
  bool stock = instance == 0;
  // A null instance asks for a system icon, which must lie in the stock id range. Otherwise the id
  // has to be among the program's own icon resources.
  if (stock && (id < IDI_APPLICATION || id > IDI_ASTERISK)) return 0;
  if (!stock) {
    bool found = false;
    for (const BinaryResource& r : resources_.icons) found = found || r.id == id;
    if (!found) return 0;
  }
  // The same resource always gives the same handle.
  for (std::size_t i = 0; i < icons_.size(); ++i)
    if (icons_[i].id == id && icons_[i].stock == stock) return static_cast<HICON>(kIconBase + i);
  if (icons_.size() >= 0x0F00) return 0;
  icons_.push_back({stock, id});
  return static_cast<HICON>(kIconBase + icons_.size() - 1);
}

// Returns a copy, so the entry stays valid when a later LoadIcon makes the vector grow.
std::optional<Windows::IconEntry> Windows::IconOf(HICON icon) const {
  std::size_t slot = static_cast<std::size_t>(icon) - kIconBase;
  if (icon < kIconBase || slot >= icons_.size()) return std::nullopt;
  return icons_[slot];
}

BOOL Windows::WinHelp(HWND hwnd, std::string_view file, UINT command, DWORD data) {
  (void)hwnd;
  // No help engine comes with this system: every request but quitting is declined.
  BOOL result = command == HELP_QUIT ? TRUE : FALSE;
  trace_.Event("help", "file=" + Trace::Quoted(file) + " command=" + std::to_string(command) +
                           " data=" + std::to_string(data) + " result=" + std::to_string(result));
  return result;
}

// ---------------------------------------------------------------- the dump

std::string Windows::Dump() const {
  std::string out;
  auto line = [&](const Window& w, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "hwnd=" + Trace::Hex4(w.hwnd) + " class=" + Trace::Quoted(w.cls->name) +
           " id=" + std::to_string(w.id);
    // A password is reported by its length only, so the dump never holds its characters. Edit text
    // comes from the control's own state, where EditProc keeps it, and not from the window's text.
    if (w.cls->kind == ControlKind::Edit && (w.style & ES_PASSWORD) != 0) {
      out += " text=(" + std::to_string(std::get<EditState>(w.control).text.size()) + " chars)";
    } else if (w.cls->kind == ControlKind::Edit) {
      out += " text=" + Trace::Quoted(std::get<EditState>(w.control).text);
    } else {
      out += " text=" + Trace::Quoted(w.text);
    }
    out += " rect=" + std::to_string(w.rect.left) + "," + std::to_string(w.rect.top) + "," +
           std::to_string(w.rect.right) + "," + std::to_string(w.rect.bottom);
    out += " style=" + Trace::Hex8(w.style) + " exstyle=" + Trace::Hex8(w.exStyle);
    if ((w.style & WS_VISIBLE) != 0) out += " visible";
    if ((w.style & WS_DISABLED) != 0) out += " disabled";
    if (w.hwnd == active_) out += " active";
    if (w.hwnd == focus_) out += " focus";
    if (w.cls->kind == ControlKind::Button) {
      DWORD t = w.style & BS_TYPEMASK;
      if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX)
        out += " checked=" + std::to_string(std::get<ButtonState>(w.control).check);
      if (t == BS_DEFPUSHBUTTON) out += " default";
    }
    if (w.dialog && w.dialog->templateId != 0) out += " template=" + std::to_string(w.dialog->templateId);
    if (w.closeGrayed) out += " close=grayed";
    out += '\n';
  };
  for (HWND h : zorder_) {
    const Window* top = Find(h);
    if (top == nullptr) continue;
    // Walks each window tree with an explicit stack, parents before children and two spaces deeper
    // per level.
    std::vector<std::pair<const Window*, int>> stack{{top, 0}};
    while (!stack.empty()) {
      auto [w, depth] = stack.back();
      stack.pop_back();
      line(*w, depth);
      // Pushed in reverse, so the first child is popped first and the dump lists children in their
      // own order.
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (const Window* c = Find(*it)) stack.push_back({c, depth + 1});
    }
  }
  out += "cursor=" + std::to_string(cursor_.x) + "," + std::to_string(cursor_.y) +
         (cursorShown_ ? " shown" : " hidden") + "\n";
  out += "gdi objects=" + std::to_string(gdi_ != nullptr ? gdi_->LiveObjects() : 0) + "\n";
  return out;
}

}  // namespace drune::platform

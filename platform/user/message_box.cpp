/*
 * Builds a message box out of an ordinary dialog window with STATIC and BUTTON children and runs
 * it until it is dismissed. Show measures the layout first, creates the box and its children,
 * disables the owner's top-level window, and then hands control to the dialog manager's modal
 * loop. The answer travels back through the DialogState attached to the box. Creating windows and
 * running the loop can run module code, so windows are looked up by handle again after such steps.
 */
#include "user/message_box.h"

#include <memory>

#include "look/frame.h"
#include "look/message_box.h"
#include "look/stock_icons.h"
#include "user/dialog.h"
#include "user/instance.h"

namespace drune::platform {

MessageBoxes::MessageBoxes(WindowTree& tree, MessageQueue& queue, WindowLifecycle& windows,
                           Activation& activation, DialogManager& dialogs, Resources& resources,
                           FontEngine* fonts, Trace& trace)
    : tree_(tree), queue_(queue), windows_(windows), activation_(activation), dialogs_(dialogs),
      resources_(resources), fonts_(fonts), trace_(trace) {}

int MessageBoxes::Show(HWND owner, std::string_view text, std::string_view caption, UINT style) {
  // A handle that names no window counts as no owner, so the box still appears.
  if (owner != 0 && tree_.Find(owner) == nullptr) owner = 0;
  const HWND ownerTop = owner != 0 ? tree_.TopLevelOf(owner) : 0;
  trace_.Event("messagebox", "owner=" + Trace::Hex4(ownerTop) + " style=" + Trace::Hex4(style) +
                                 " caption=" + Trace::Quoted(caption) +
                                 " text=" + Trace::Quoted(text));
  // Without fonts the text cannot be measured, so the call is traced and answered as if OK had
  // been pressed.
  if (fonts_ == nullptr) return IDOK;
  const Font& font = look::SystemFont(*fonts_);
  const Rect& screen = tree_.Primary();
  const look::MessageBoxLayout g =
      look::LayoutMessageBox(text, caption, style, font, screen.Width(), screen.Height());

  // The state is moved into the window, so from here on it is reached only through DialogOf.
  auto state = std::make_unique<DialogState>();
  state->messageBox = true;
  state->defId = IDOK;
  const HWND box = windows_.Create(look::kMessageBoxExStyle, kDialogClass, caption,
                                   look::kMessageBoxStyle, g.window.left, g.window.top,
                                   g.window.Width(), g.window.Height(), ownerTop, 0, kModuleInstance,
                                   std::move(state), &font);
  if (box == 0) return 0;
  const Window* w = tree_.Find(box);
  if (w == nullptr) return 0;
  const Rect client = tree_.ClientRect(*w);
  // Children are placed relative to the client area's corner: a button laid out at x 140 with the
  // client area starting at 100 goes to 40.
  auto rel = [&](const Rect& r) { return r.Offset(-client.left, -client.top); };
  if (const UINT icon = look::MessageBoxIconId(style); icon != 0) {
    const HWND st = windows_.Create(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_ICON,
                                    g.icon.x - client.left, g.icon.y - client.top, look::kIconSize,
                                    look::kIconSize, box, static_cast<HMENU>(-1), kModuleInstance);
    if (st != 0) queue_.Send(st, STM_SETICON, resources_.LoadIcon(0, icon), 0);
  }
  const Rect t = rel(g.text);
  windows_.Create(0, "STATIC", text, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX,
                  t.left, t.top, t.Width(), t.Height(), box, static_cast<HMENU>(0xFFFF), kModuleInstance);
  const Rect b = rel(g.button);
  const HWND ok = windows_.Create(0, "BUTTON", "OK",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, b.left,
                                  b.top, b.Width(), b.Height(), box, static_cast<HMENU>(IDOK),
                                  kModuleInstance);
  const Window* o = tree_.Find(ownerTop);
  // Only an owner that was enabled is disabled here and enabled again later, so one already
  // disabled before the call stays that way.
  const bool reenable = o != nullptr && o->Enabled();
  if (reenable) windows_.Enable(ownerTop, false);
  windows_.Show(box, SW_SHOWNORMAL);
  if (ok != 0) activation_.SetFocus(ok);
  dialogs_.RunModal(box);
  // The box may be gone after the loop; with no state left to read, the result is IDOK. It is
  // copied out before Destroy.
  const DialogState* d = DialogOf(tree_.Find(box));
  const int result = d != nullptr ? d->result : IDOK;
  // The owner is enabled while the box still exists, so it is ready for input again by the time
  // the box is destroyed.
  if (reenable && tree_.Find(ownerTop) != nullptr) windows_.Enable(ownerTop, true);
  if (d != nullptr) windows_.Destroy(box);
  return result;
}

}  // namespace drune::platform

// The dialog manager: dialogs from templates (dialog units through the
// template font's base units), DialogBox with its modal loop, EndDialog, and
// the dialog class's own procedure (the default handling a dialog procedure's
// FALSE asks for).
#pragma once

#include <string_view>

#include "core/trace.h"
#include "drune/module.h"
#include "drune/win16.h"
#include "gfx/font.h"
#include "user/activation.h"
#include "user/class_registry.h"
#include "user/default_button.h"
#include "user/default_proc.h"
#include "user/dialog.h"
#include "user/dialog_keyboard.h"
#include "user/hooks.h"
#include "user/message_pump.h"
#include "user/message_queue.h"
#include "user/painting.h"
#include "user/procs.h"
#include "user/resources.h"
#include "user/window_lifecycle.h"
#include "user/window_tree.h"

namespace drune::platform {

struct DialogParts {
  WindowTree& tree;
  MessageQueue& queue;
  MessagePump& pump;
  WindowLifecycle& windows;
  Activation& activation;
  Painting& painting;
  Hooks& hooks;
  const ProcTable& procs;
  const Resources& resources;
  DialogKeyboard& keyboard;
  DefaultButton& defaultButton;
  DefaultProc& defaults;
  FontEngine* fonts;
  Trace& trace;
};

class DialogManager {
 public:
  // Registers the dialog class.
  DialogManager(ClassRegistry& classes, const DialogParts& parts);

  // Every function here but GetDlgItem may run module code.
  // -1 when the dialog cannot be made.
  int DialogBox(HINSTANCE instance, UINT templateId, HWND owner, FARPROC proc);
  void EndDialog(HWND dlg, int result);
  HWND GetDlgItem(HWND dlg, int id) const { return DialogItem(parts_.tree, dlg, id); }
  // The modal loop of `dlg`: every message first through the WH_MSGFILTER
  // chain (MSGF_DIALOGBOX), then the dialog keyboard, then dispatched, every
  // window's messages included, until the dialog ends or the quit message
  // comes (which it leaves for the loop outside).
  void RunModal(HWND dlg);

 private:
  HWND Create(const DialogTemplate& tpl, HWND owner, FARPROC proc, HINSTANCE instance);
  LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  const Font* DialogFont(std::string_view face, int points) const;

  DialogParts parts_;
};

}  // namespace drune::platform

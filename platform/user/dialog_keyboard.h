// The dialog keyboard: Tab and Shift+Tab move among WS_TABSTOP controls;
// Enter sends the focused push button's id or the default id (IDOK when none);
// Escape sends IDCANCEL; Alt+mnemonic moves to the control after a label, or
// clicks a button.
#pragma once

#include "drune/win16.h"
#include "user/activation.h"
#include "user/input.h"
#include "user/message_queue.h"
#include "user/window_tree.h"

namespace drune::platform {

class DialogKeyboard {
 public:
  DialogKeyboard(WindowTree& tree, MessageQueue& queue, Activation& activation,
                 const InputRouter& input);

  // True when the message was a dialog key of `dlg` and has been handled. May run module code.
  bool Handle(HWND dlg, MSG& msg);
  // The next usable tab stop of `dlg` after (or before) the child holding `from`.
  HWND NextTabStop(HWND dlg, HWND from, bool backward) const;

 private:
  bool Mnemonic(HWND dlg, char letter);

  WindowTree& tree_;
  MessageQueue& queue_;
  Activation& activation_;
  const InputRouter& input_;
};

}  // namespace drune::platform

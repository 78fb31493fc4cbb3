// The default push button of a dialog: its look follows the focus among push
// buttons and returns to the dialog's default id (DM_SETDEFID) otherwise.
#pragma once

#include "drune/win16.h"
#include "user/message_queue.h"
#include "user/window_tree.h"

namespace drune::platform {

class DefaultButton {
 public:
  DefaultButton(WindowTree& tree, MessageQueue& queue) : tree_(tree), queue_(queue) {}

  // A push button answers WM_GETDLGCODE as one.
  bool IsPushButton(HWND hwnd);
  // The focus is now `focus` (0 or a window outside: none of the dialog's).
  void Follow(HWND dlg, HWND focus);
  void SetId(HWND dlg, WORD id, HWND focus);

 private:
  WindowTree& tree_;
  MessageQueue& queue_;
};

}  // namespace drune::platform

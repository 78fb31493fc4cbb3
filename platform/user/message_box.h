// Message boxes: dialogs built in code (icon, text, OK), centred, modal,
// through the same loop and hook chain as any dialog.
#pragma once

#include <string_view>

#include "core/trace.h"
#include "drune/win16.h"
#include "gfx/font.h"
#include "user/activation.h"
#include "user/dialog_manager.h"
#include "user/message_queue.h"
#include "user/resources.h"
#include "user/window_lifecycle.h"
#include "user/window_tree.h"

namespace drune::platform {

class MessageBoxes {
 public:
  MessageBoxes(WindowTree& tree, MessageQueue& queue, WindowLifecycle& windows,
               Activation& activation, DialogManager& dialogs, Resources& resources,
               FontEngine* fonts, Trace& trace);

  // May run module code.
  int Show(HWND owner, std::string_view text, std::string_view caption, UINT style);

 private:
  WindowTree& tree_;
  MessageQueue& queue_;
  WindowLifecycle& windows_;
  Activation& activation_;
  DialogManager& dialogs_;
  Resources& resources_;
  FontEngine* fonts_;
  Trace& trace_;
};

}  // namespace drune::platform

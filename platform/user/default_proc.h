// DefWindowProc: what a window does with the messages its procedure leaves alone.
#pragma once

#include "drune/win16.h"
#include "user/activation.h"
#include "user/cursor.h"
#include "user/far_pointers.h"
#include "user/message_queue.h"
#include "user/painting.h"
#include "user/window_lifecycle.h"
#include "user/window_tree.h"

namespace drune::platform {

class DefaultProc {
 public:
  DefaultProc(WindowTree& tree, MessageQueue& queue, WindowLifecycle& windows,
              Activation& activation, Painting& painting, Cursor& cursor,
              const FarPointers& farPointers);

  // May run module code.
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  WindowTree& tree_;
  MessageQueue& queue_;
  WindowLifecycle& windows_;
  Activation& activation_;
  Painting& painting_;
  Cursor& cursor_;
  const FarPointers& farPointers_;
};

}  // namespace drune::platform

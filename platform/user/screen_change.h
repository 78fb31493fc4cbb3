// The screen changing size under a running module (the window it is drawn
// into was resized): the frame, the desktop and the cursor follow, windows
// that covered the screen keep covering it, and everything paints again.
#pragma once

#include "core/backend.h"
#include "core/screen.h"
#include "user/cursor.h"
#include "user/painting.h"
#include "user/window_lifecycle.h"
#include "user/window_tree.h"

namespace drune::platform {

class ScreenChange {
 public:
  ScreenChange(WindowTree& tree, Screen& screen, Backend& backend, WindowLifecycle& windows,
               Painting& painting, Cursor& cursor);

  // May run module code (WM_MOVE of the windows moved).
  void Follow(int width, int height);

 private:
  WindowTree& tree_;
  Screen& screen_;
  Backend& backend_;
  WindowLifecycle& windows_;
  Painting& painting_;
  Cursor& cursor_;
};

}  // namespace drune::platform

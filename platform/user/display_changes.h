// The display and the window tree keep in step: the screen changing size
// under a running module (the window it is drawn into was resized), a
// window's own display window moved by the window manager, and the list of
// top-level windows a desktop backend shows as windows of their own.
#pragma once

#include <vector>

#include "core/backend.h"
#include "core/screen.h"
#include "user/cursor.h"
#include "user/painting.h"
#include "user/window_lifecycle.h"
#include "user/window_tree.h"

namespace drune::platform {

class DisplayChanges {
 public:
  DisplayChanges(WindowTree& tree, Screen& screen, Backend& backend, WindowLifecycle& windows,
                 Painting& painting, Cursor& cursor);

  // The screen is now width by height: the frame, the desktop and the cursor
  // follow, windows that covered the screen keep covering it, and everything
  // paints again. May run module code (WM_MOVE).
  void Follow(int width, int height);
  // The top-level window's display window stands at x, y (screen pixels): the
  // window moves there. May run module code (WM_MOVE).
  void Moved(HWND hwnd, int x, int y);
  // Tells the backend the visible top-level windows when they changed.
  void Sync();

 private:
  WindowTree& tree_;
  Screen& screen_;
  Backend& backend_;
  WindowLifecycle& windows_;
  Painting& painting_;
  Cursor& cursor_;
  std::vector<TopLevelWindow> told_;  // what the backend heard last
  std::vector<TopLevelWindow> now_;   // reused by Sync
};

}  // namespace drune::platform

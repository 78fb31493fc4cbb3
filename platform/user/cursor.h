// The cursor: where it stands, whether it shows, which window captures the
// mouse, and whether the display's input is held for a window that covers
// the screen.
#pragma once

#include "core/backend.h"
#include "drune/win16.h"
#include "gfx/geometry.h"
#include "user/window_tree.h"

namespace drune::platform {

class Cursor {
 public:
  Cursor(Backend& backend, const WindowTree& tree);

  Point Position() const { return pos_; }
  // Where the cursor starts, before anything runs; kept on the screen.
  void Place(int x, int y);
  // Moves the cursor (kept on the screen); false when it stays where it was.
  bool MoveTo(int x, int y);
  // SetCursor: no cursor hides it. Returns the one before (1 for shown, 0 for none).
  HCURSOR Set(HCURSOR cursor);
  bool Shown() const { return shown_; }

  // The capturing window; 0 once it is gone.
  HWND Capture() const { return capture_ ? capture_.hwnd() : 0; }
  void SetCapture(HWND hwnd) { capture_ = tree_.Ref(hwnd); }
  void ReleaseCapture() { capture_ = tree_.Ref(0); }

  // After the windows changed: the shape of the window under the cursor, and
  // the hold on the display's input while a visible topmost window covers
  // the whole screen (the saver), so the desktop's shortcuts cannot get
  // around it.
  void Recompute();
  // The window that holds the screen: the highest visible topmost window
  // covering all of it (the saver), 0 for none.
  HWND Holder() const;

 private:
  void Show(bool shown);

  Backend& backend_;
  const WindowTree& tree_;
  Point pos_;
  bool shown_ = true;
  bool grabbed_ = false;
  WindowRef capture_{tree_, 0};
};

}  // namespace drune::platform

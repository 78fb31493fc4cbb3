// Painting: which windows need paint, the WM_PAINT that asks them, the
// desktop shown where a window no longer covers the screen, and the default
// painting of frames and backgrounds, all through device contexts.
#pragma once

#include <vector>

#include "core/screen.h"
#include "drune/win16.h"
#include "gdi/gdi.h"
#include "gfx/font.h"
#include "user/message_queue.h"
#include "user/window_tree.h"

namespace drune::platform {

class Painting {
 public:
  Painting(WindowTree& tree, MessageQueue& queue, Screen& screen, Gdi& gdi, FontEngine* fonts);

  // The window and its children need paint (and their background erased).
  void Invalidate(HWND hwnd, bool erase);
  // Sends WM_PAINT now when the window needs it.
  void Update(HWND hwnd);
  // The WM_PAINT of the first window that needs paint (parents before
  // children, top of the z-order first); false when none does.
  bool Take(MSG& msg);
  // WM_PAINT was handled: the window no longer needs paint.
  void Validate(HWND hwnd);
  // A top-level window no longer covers `area`: the desktop shows there and
  // the windows under it paint again.
  void Uncover(const Rect& area);

  // The default WM_PAINT: the erase it owes (WM_ERASEBKGND), then nothing.
  void DefaultPaint(HWND hwnd);
  // The default WM_ERASEBKGND: the client area in the class brush. False
  // without a brush.
  bool EraseBackground(HWND hwnd);
  // The frame and caption of a top-level window and its client area in
  // `background`, through a DC over the whole window.
  void PaintFrame(HWND hwnd, bool active, Pixel background);

  FontEngine* fonts() const { return fonts_; }

 private:
  WindowTree& tree_;
  MessageQueue& queue_;
  Screen& screen_;
  Gdi& gdi_;
  FontEngine* fonts_;
  std::vector<HWND> walk_;  // reused: Take runs for every message
};

}  // namespace drune::platform

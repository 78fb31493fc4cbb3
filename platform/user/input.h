// Input: the backend's events become messages. Keys go to the focus (or the
// active window) as WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP while Alt is held or
// for F10, the typed character riding in lParam's scan-code byte for
// TranslateMessage; the system keeps Ctrl+Esc, Alt+Esc and Alt+Shift+Esc for
// itself. A character the display's text input sends after its key becomes
// WM_CHAR for the window the key went to (while it is down; else the focus);
// one the character set cannot hold is refused with the bell where a field
// wants characters. Mouse messages go to the window under the cursor (or the
// capture) after WM_SETCURSOR; unread moves merge.
#pragma once

#include "core/backend.h"
#include "core/trace.h"
#include "drune/win16.h"
#include "user/activation.h"
#include "user/cursor.h"
#include "user/message_queue.h"
#include "user/window_tree.h"

namespace drune::platform {

class InputRouter {
 public:
  InputRouter(WindowTree& tree, MessageQueue& queue, Activation& activation, Cursor& cursor,
              Backend& backend, Trace& trace);

  // May run module code (WM_SETCURSOR, activation). A Stop, or a second Quit
  // while no window holds the screen, ends the run (RunStopped).
  void Handle(const InputEvent& ev);
  // SetCursorPos: moves the cursor and the display's pointer, with a WM_MOUSEMOVE.
  void SetCursorPos(int x, int y);
  bool KeyDown(WORD vk) const { return keyDown_[vk & 0xFF]; }

 private:
  void DeliverMouse(UINT msg);
  HWND KeyTarget() const;
  void DeliverKey(bool down, WORD vk, std::uint8_t ch);
  void DeliverChar(std::uint8_t ch);
  void CloseRequest();
  void CloseWindow(HWND hwnd);
  WPARAM MouseKeys() const;

  WindowTree& tree_;
  MessageQueue& queue_;
  Activation& activation_;
  Cursor& cursor_;
  Backend& backend_;
  Trace& trace_;
  bool keyDown_[256] = {};
  // Where the key now down went, and which key: its character follows it there.
  WindowRef charTarget_{tree_, 0};
  WORD charKey_ = 0;
  bool buttonDown_[3] = {};
  bool quitRequested_ = false;
};

}  // namespace drune::platform

// The task's message queue: posted messages and the quit message, and the
// sending of a message straight to a window's procedure.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "drune/win16.h"
#include "user/cursor.h"
#include "user/window_tree.h"

namespace drune::platform {

class MessageQueue {
 public:
  MessageQueue(const WindowTree& tree, const Backend& clock, const Cursor& cursor);

  // Calls the window's procedure; 0 when there is no such window. May run module code.
  LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // False when `hwnd` names no window (0 is a message for the task).
  bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Ahead of everything else posted (TranslateMessage's characters).
  void PostFirst(const MSG& msg) { posted_.push_front(msg); }
  void PostQuit(int code);
  // A window is destroyed: what was posted to it goes, so that no window that
  // gets its handle later reads it.
  void Forget(HWND hwnd);

  // The next posted message, else the quit message; false when neither waits.
  bool Take(MSG& msg);
  // The task's own message loop took the quit message (GetMessage gave
  // FALSE): the module ended its loop by itself.
  void LoopEnded() { loopEnded_ = true; }
  bool HasLoopEnded() const { return loopEnded_; }
  // The message posted last, to merge unread moves into and to mark repeats; null when none.
  MSG* Last() { return posted_.empty() ? nullptr : &posted_.back(); }
  // RegisterWindowMessage: the same name (ignoring letter case) gives the same
  // number, 0xC000 up; 0 for an empty name or when the range is full.
  UINT Register(std::string_view name);

  // A message for the task or its windows: time and cursor stamped now.
  MSG Stamp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) const;

 private:
  const WindowTree& tree_;
  const Backend& clock_;
  const Cursor& cursor_;
  std::deque<MSG> posted_;
  std::vector<std::string> registered_;
  bool quit_ = false;
  int quitCode_ = 0;
  bool loopEnded_ = false;
};

}  // namespace drune::platform

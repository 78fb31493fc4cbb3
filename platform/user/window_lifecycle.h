// Windows come and go: creation (with WM_CREATE), destruction (owned windows
// and children first, the activation handed on, the area uncovered), showing
// and hiding, enabling, moving and the window's text.
#pragma once

#include <memory>
#include <string_view>

#include "core/trace.h"
#include "drune/win16.h"
#include "gdi/gdi.h"
#include "user/activation.h"
#include "user/caret.h"
#include "user/class_registry.h"
#include "user/cursor.h"
#include "user/message_queue.h"
#include "user/painting.h"
#include "user/system_menu.h"
#include "user/timers.h"
#include "user/window_tree.h"

namespace drune::platform {

class WindowLifecycle {
 public:
  WindowLifecycle(WindowTree& tree, const ClassRegistry& classes, MessageQueue& queue,
                  Activation& activation, Painting& painting, Cursor& cursor, Timers& timers,
                  Caret& caret, SystemMenus& menus, Gdi& gdi, Trace& trace);

  // Every function here may run module code.
  // `extra` replaces the class's fresh per-window state (a dialog's).
  HWND Create(DWORD exStyle, std::string_view className, std::string_view title, DWORD style,
              int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
              std::unique_ptr<WindowExtra> extra = nullptr, const Font* font = nullptr);
  BOOL Destroy(HWND hwnd);
  BOOL Show(HWND hwnd, int cmd);
  BOOL Enable(HWND hwnd, bool enable);
  void Move(HWND hwnd, int left, int top, int width, int height);
  void SetText(HWND hwnd, std::string_view text);

 private:
  void DestroyTree(HWND hwnd);

  WindowTree& tree_;
  const ClassRegistry& classes_;
  MessageQueue& queue_;
  Activation& activation_;
  Painting& painting_;
  Cursor& cursor_;
  Timers& timers_;
  Caret& caret_;
  SystemMenus& menus_;
  Gdi& gdi_;
  Trace& trace_;
};

}  // namespace drune::platform

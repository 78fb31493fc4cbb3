// System menus: a window with WS_SYSMENU has one, whose Close item can be
// grayed and restored.
#pragma once

#include <vector>

#include "drune/win16.h"
#include "user/handle_pool.h"
#include "user/window_tree.h"

namespace drune::platform {

class SystemMenus {
 public:
  explicit SystemMenus(WindowTree& tree) : tree_(tree) {}

  HMENU Get(HWND hwnd, bool revert);
  int EnableItem(HMENU menu, UINT item, UINT flags);
  // A window is destroyed: its menu handles die with it.
  void Forget(HWND hwnd);

 private:
  struct Menu {
    HMENU handle;
    HWND owner;
  };
  WindowTree& tree_;
  HandlePool handles_{0x4000, 1, 0x10000};
  std::vector<Menu> menus_;  // the live ones
};

}  // namespace drune::platform

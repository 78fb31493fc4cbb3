// System menus: a window with WS_SYSMENU has one, whose Close item can be
// grayed and restored.
#pragma once

#include <vector>

#include "drune/win16.h"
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
  static constexpr HMENU kBase = 0x4000;
  struct Menu {
    HWND owner;
    bool live;
  };
  WindowTree& tree_;
  std::vector<Menu> menus_;
};

}  // namespace drune::platform

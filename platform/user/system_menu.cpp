/*
 * Makes a menu handle when a window's menu is first asked for, and finds the window again from it
 * when an item is changed. The grayed state lives in the Window, so a handle is only a way to
 * reach it.
 */
#include "user/system_menu.h"

#include <algorithm>

namespace drune::platform {

HMENU SystemMenus::Get(HWND hwnd, bool revert) {
  Window* w = tree_.Find(hwnd);
  if (w == nullptr || (w->style() & WS_SYSMENU) == 0) return 0;
  if (revert) {
    w->closeGrayed = false;
    Forget(hwnd);
    return 0;
  }
  for (const Menu& m : menus_)
    if (m.owner == hwnd) return m.handle;
  const HMENU menu = handles_.Take();
  if (menu != 0) menus_.push_back({menu, hwnd});
  return menu;
}

int SystemMenus::EnableItem(HMENU menu, UINT item, UINT flags) {
  auto m = std::find_if(menus_.begin(), menus_.end(),
                        [menu](const Menu& x) { return x.handle == menu; });
  if (m == menus_.end()) return -1;
  Window* w = tree_.Find(m->owner);
  if (w == nullptr) return -1;
  if ((flags & 0x0400) != 0) return -1;  // by position: not kept
  switch (item) {
    case SC_CLOSE: {
      // The answer is the state before the change: graying an enabled Close returns 0, and
      // enabling it again returns MF_GRAYED | MF_DISABLED.
      const int prev = w->closeGrayed ? static_cast<int>(MF_GRAYED | MF_DISABLED) : 0;
      w->closeGrayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
      return prev;
    }
    case SC_MOVE:
    case SC_TASKLIST:
      return 0;
    default:
      return -1;
  }
}

void SystemMenus::Forget(HWND hwnd) {
  // Handles go back to the pool first, while the entries that hold them still exist.
  for (const Menu& m : menus_)
    if (m.owner == hwnd) handles_.Give(m.handle);
  std::erase_if(menus_, [hwnd](const Menu& m) { return m.owner == hwnd; });
}

}  // namespace drune::platform

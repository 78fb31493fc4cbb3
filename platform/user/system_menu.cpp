/*
 * Hands out a menu handle as kBase plus an index into a table, so a handle leads back to the
 * window that owns it. Dead entries stay in the table, which keeps later handles at their index
 * and an old number from reaching another window. The grayed state itself sits on the Window.
 */
#include "user/system_menu.h"

namespace drune::platform {

HMENU SystemMenus::Get(HWND hwnd, bool revert) {
  Window* w = tree_.Find(hwnd);
  if (w == nullptr || (w->style() & WS_SYSMENU) == 0) return 0;
  if (revert) {
    w->closeGrayed = false;
    Forget(hwnd);
    return 0;
  }
  for (std::size_t i = 0; i < menus_.size(); ++i)
    if (menus_[i].owner == hwnd && menus_[i].live) return static_cast<HMENU>(kBase + i);
  menus_.push_back({hwnd, true});
  return static_cast<HMENU>(kBase + menus_.size() - 1);
}

int SystemMenus::EnableItem(HMENU menu, UINT item, UINT flags) {
  const std::size_t slot = static_cast<std::size_t>(menu) - kBase;
  if (menu < kBase || slot >= menus_.size() || !menus_[slot].live) return -1;
  Window* w = tree_.Find(menus_[slot].owner);
  if (w == nullptr) return -1;
  if ((flags & 0x0400) != 0) return -1;  // by position: not kept
  switch (item) {
    case SC_CLOSE: {
      // Read before the change, since the caller gets the earlier state back.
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
  for (Menu& m : menus_)
    if (m.owner == hwnd) m.live = false;
}

}  // namespace drune::platform

// What every built-in control does alike: telling its parent, and the
// messages it leaves to the default (it paints itself whole, so no erase).
#pragma once

#include "drune/win16.h"
#include "user/control_services.h"

namespace drune::platform {

// WM_COMMAND to the parent: the control's id and MAKELONG(control, code).
inline void NotifyParent(ControlServices& s, HWND hwnd, WORD code) {
  const Window* w = s.Find(hwnd);
  if (w == nullptr || w->parent == 0) return;
  SendMessage(w->parent, WM_COMMAND, static_cast<WPARAM>(w->id), MAKELONG(hwnd, code));
}

// The messages a control does not handle itself; `paint` draws it.
inline LRESULT DefControlProc(ControlServices& s, HWND hwnd, UINT msg, WPARAM wParam,
                              LPARAM lParam, void (*paint)(ControlServices&, HWND)) {
  switch (msg) {
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      paint(s, hwnd);
      s.Validate(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace drune::platform

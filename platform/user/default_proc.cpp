/*
 * Answers the messages a window procedure passes on: closing, painting, focus, text and the
 * cursor. Closing runs in steps: Alt+F4 posts WM_SYSCOMMAND to the top-level window, which sends
 * itself WM_CLOSE, which destroys it. Each step goes through the window's own procedure first,
 * which can stop it there. Unknown handles and other messages answer 0.
 */
#include "user/default_proc.h"

#include <algorithm>
#include <cstring>

namespace drune::platform {

DefaultProc::DefaultProc(WindowTree& tree, MessageQueue& queue, WindowLifecycle& windows,
                         Activation& activation, Painting& painting, Cursor& cursor,
                         const FarPointers& farPointers)
    : tree_(tree), queue_(queue), windows_(windows), activation_(activation), painting_(painting),
      cursor_(cursor), farPointers_(farPointers) {}

LRESULT DefaultProc::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_CLOSE:
      windows_.Destroy(hwnd);
      return 0;
    case WM_PAINT:
      painting_.DefaultPaint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return painting_.EraseBackground(hwnd) ? 1 : 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so 0xF063 counts as SC_CLOSE (0xF060).
      if ((wParam & 0xFFF0) == SC_CLOSE) queue_.Send(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam says that Alt was held with the key.
      if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & (1u << 29)) != 0)
        queue_.Post(tree_.TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_ACTIVATE: {
      // The focus is left alone when it is already inside this window, so a child that has it
      // keeps it.
      const HWND focus = activation_.Focus();
      if (LOWORD(wParam) != WA_INACTIVE && (focus == 0 || tree_.TopLevelOf(focus) != hwnd))
        activation_.SetFocus(hwnd);
      return 0;
    }
    case WM_NCACTIVATE:
      // Only a top-level window is redrawn; TRUE lets the change of activation go on.
      if (w->parent == 0) painting_.Invalidate(hwnd, false);
      return TRUE;
    case WM_SETTEXT: {
      const char* s = static_cast<const char*>(farPointers_.Resolve(lParam));
      windows_.SetText(hwnd, s != nullptr ? s : "");
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = static_cast<char*>(farPointers_.Resolve(lParam));
      if (buf == nullptr || wParam == 0) return 0;
      // One byte is kept for the terminator: a 10-character text and a size of 5 copy 4 bytes and
      // return 4.
      const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1u);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETCURSOR:
      // A class without a cursor answers FALSE and leaves the cursor as it is.
      if (w->cls->cursor != 0) {
        cursor_.Set(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    default:
      return 0;
  }
}

}  // namespace drune::platform

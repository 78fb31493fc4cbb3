// The window manager's records: a window class and a window, and the checked
// reference that holds a window across a call that may run module code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drune/win16.h"
#include "gfx/geometry.h"
#include "gfx/region.h"

namespace drune::platform {

class Font;
class WindowTree;

// State a class keeps for each of its windows (the built-in controls', a dialog's).
struct WindowExtra {
  virtual ~WindowExtra() = default;
};

using ClassProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// What the dump shows of a window beyond the common fields: the text field
// (`text`, already set to the window's text) and flags to append.
struct DumpFields {
  std::string text;
  std::string flags;
};

struct WindowClass {
  std::string name;
  UINT style = 0;
  ClassProc proc;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  // Built-in classes: a fresh per-window state, and the dump's extra fields.
  std::unique_ptr<WindowExtra> (*makeExtra)() = nullptr;
  void (*dump)(const struct Window& w, DumpFields& out) = nullptr;
};

struct Window {
  HWND hwnd = 0;
  const WindowClass* cls = nullptr;
  std::string text;
  DWORD exStyle = 0;
  HWND parent = 0;      // children only
  HWND owner = 0;       // top-level windows only
  HINSTANCE instance = 0;
  std::int16_t id = 0;
  std::vector<HWND> children;  // creation order
  bool destroying = false;
  bool paintPending = false;
  bool erasePending = false;
  bool closeGrayed = false;   // system menu's Close item
  const Font* font = nullptr; // WM_SETFONT / the dialog's font
  std::unique_ptr<WindowExtra> extra;

  // Style and rectangle change through the tree, which keeps the visible
  // regions that depend on them.
  DWORD style() const { return style_; }
  const Rect& rect() const { return rect_; }  // window rectangle, screen pixels
  bool Visible() const { return (style_ & WS_VISIBLE) != 0; }
  bool Enabled() const { return (style_ & WS_DISABLED) == 0; }
  // Which window of the run this is: handles come back, serials never do.
  std::uint64_t serial() const { return serial_; }

  template <typename T>
  T* Extra() const {
    return dynamic_cast<T*>(extra.get());
  }

 private:
  friend class WindowTree;
  std::uint64_t serial_ = 0;
  DWORD style_ = 0;
  Rect rect_;
  // The visible region cache: [0] client area, [1] whole window.
  mutable Region visible_[2];
  mutable std::uint64_t visibleAt_[2] = {0, 0};
};

// A window held across a call that may run module code (a Send, or anything
// that sends). It never dangles: it resolves through the tree at each use and
// is empty once the window is gone, also when a new window has its handle
// since. A plain Window* or Window& is never kept across such a call.
class WindowRef {
 public:
  // The window that has `hwnd` now; empty for none.
  WindowRef(const WindowTree& tree, HWND hwnd);
  HWND hwnd() const { return hwnd_; }
  Window* get() const;
  explicit operator bool() const { return get() != nullptr; }
  // Only on a reference just tested: a window that is gone aborts the program.
  Window* operator->() const;
  Window& operator*() const { return *operator->(); }

 private:
  const WindowTree* tree_;
  HWND hwnd_;
  std::uint64_t serial_;
};

}  // namespace drune::platform

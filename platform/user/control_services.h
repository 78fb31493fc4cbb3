// What the built-in controls (BUTTON, EDIT, STATIC) may ask of the window
// manager beyond the API face. A control is a class descriptor and a window
// procedure; it paints on WM_PAINT through a device context like any window,
// and reaches the rest only through the API face and these calls.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "drune/win16.h"
#include "gfx/font.h"
#include "gfx/icon.h"
#include "gfx/painter.h"
#include "user/window.h"

namespace drune::platform {

class ControlServices {
 public:
  virtual ~ControlServices() = default;

  // The window's record, to read; null when there is none.
  virtual const Window* Find(HWND hwnd) const = 0;
  template <typename T>
  T* State(HWND hwnd) const {
    const Window* w = Find(hwnd);
    return w != nullptr ? w->Extra<T>() : nullptr;
  }
  virtual HWND TopLevelOf(HWND hwnd) const = 0;
  // The window's font, else the system font; null when there are no fonts.
  virtual const Font* FontOf(HWND hwnd) = 0;
  // Paints the whole window (a control draws its own border) through a DC.
  virtual void Paint(HWND hwnd, const std::function<void(Painter&)>& draw) = 0;
  // The window needs no paint now (nor an erase).
  virtual void Validate(HWND hwnd) = 0;
  virtual void SetStyle(HWND hwnd, DWORD style) = 0;
  virtual void Resize(HWND hwnd, int width, int height) = 0;

  virtual void CreateCaret(HWND hwnd) = 0;
  virtual void DestroyCaret(HWND hwnd) = 0;
  virtual bool CaretOn(HWND hwnd) const = 0;
  virtual void SetCapture(HWND hwnd) = 0;
  virtual void ReleaseCapture() = 0;
  virtual HWND Capture() const = 0;
  virtual const IconImage* IconImageOf(HICON icon) = 0;
  // The focus moved to `focus` (0: out of the dialog): the dialog's default
  // push button follows.
  virtual void FocusMoved(HWND dialog, HWND focus) = 0;
};

using ControlProc = LRESULT (*)(ControlServices&, HWND, UINT, WPARAM, LPARAM);

// A built-in control class.
struct ControlClass {
  std::string_view name;
  ControlProc proc;
  std::unique_ptr<WindowExtra> (*makeState)();
  void (*dump)(const Window& w, DumpFields& out);
};

}  // namespace drune::platform

/*
 * Shows a text or an icon, with the type bits of the style deciding which. The icon handle is kept
 * as the window's extra state, while the text stays in the window record. A new icon or text
 * invalidates the window, and the drawing follows on WM_PAINT through DefControlProc.
 */
#include "user/controls/static.h"

#include <memory>

#include "look/colors.h"
#include "look/controls.h"
#include "user/controls/control_proc.h"
#include "look/stock_icons.h"

namespace drune::platform {

namespace {

struct StaticState final : WindowExtra {
  HICON icon = 0;
};

void Paint(ControlServices& s, HWND hwnd) {
  const Window* w = s.Find(hwnd);
  const StaticState* st = s.State<StaticState>(hwnd);
  if (w == nullptr || st == nullptr) return;
  const Rect r{0, 0, w->rect().Width(), w->rect().Height()};
  if ((w->style() & SS_TYPEMASK) == SS_ICON) {
    const IconImage* image = st->icon != 0 ? s.IconImageOf(st->icon) : nullptr;
    s.Paint(hwnd, [&](Painter& p) {
      // Filled even when there is no image, so a removed icon leaves nothing behind.
      p.Fill(r, look::kDialogBackground);
      if (image != nullptr) p.Icon(0, 0, *image);
    });
    return;
  }
  const Font* font = s.FontOf(hwnd);
  if (font == nullptr) return;
  s.Paint(hwnd, [&](Painter& p) {
    look::DrawStatic(p, r, w->text, *font, w->style(), w->Enabled(), look::kDialogBackground);
  });
}

LRESULT Proc(ControlServices& s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Window* w = s.Find(hwnd);
  StaticState* st = s.State<StaticState>(hwnd);
  if (w == nullptr || st == nullptr) return 0;
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case STM_SETICON: {
      // Saved first, because STM_SETICON answers with the icon it replaces, 0 if there was none.
      const HICON old = st->icon;
      st->icon = wParam;
      // An icon control takes the size of its icon.
      if ((w->style() & SS_TYPEMASK) == SS_ICON) s.Resize(hwnd, look::kIconSize, look::kIconSize);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case STM_GETICON: return st->icon;
    case WM_SETTEXT: {
      // The default procedure stores the text first, so the repaint asked for next draws the new
      // one.
      const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    default:
      return DefControlProc(s, hwnd, msg, wParam, lParam, &Paint);
  }
}

}  // namespace

ControlClass StaticClass() {
  // Text controls need the state too, as Proc answers 0 to everything without it.
  return {"STATIC", &Proc, [] { return std::unique_ptr<WindowExtra>(new StaticState); }, nullptr};
}

}  // namespace drune::platform

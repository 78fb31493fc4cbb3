/*
 * Turns a control descriptor into a window class and carries out the calls its procedure makes
 * back. Register binds the procedure to this host, so each message reaches the control together
 * with its services. The calls take a handle and do nothing when the window is gone, except
 * FontOf, which falls back to the system font.
 */
#include "user/control_host.h"

#include "look/frame.h"

namespace drune::platform {

ControlHost::ControlHost(ClassRegistry& classes, WindowTree& tree, Painting& painting, Gdi& gdi,
                         Caret& caret, Cursor& cursor, Resources& resources,
                         DefaultButton& defaultButton, FontEngine* fonts)
    : classes_(classes), tree_(tree), painting_(painting), gdi_(gdi), caret_(caret),
      cursor_(cursor), resources_(resources), defaultButton_(defaultButton), fonts_(fonts) {}

void ControlHost::Register(const ControlClass& control) {
  WindowClass cls;
  cls.name = std::string(control.name);
  cls.cursor = 1;  // the arrow
  const ControlProc proc = control.proc;
  // Captures the plain function pointer, not the descriptor, which need not outlive this call; the
  // host itself must live as long as the class is used.
  cls.proc = [this, proc](HWND h, UINT m, WPARAM w, LPARAM l) { return proc(*this, h, m, w, l); };
  cls.makeExtra = control.makeState;
  cls.dump = control.dump;
  classes_.Add(std::move(cls));
}

const Font* ControlHost::FontOf(HWND hwnd) {
  const Window* w = tree_.Find(hwnd);
  if (w != nullptr && w->font != nullptr) return w->font;
  return fonts_ != nullptr ? &look::SystemFont(*fonts_) : nullptr;
}

void ControlHost::Paint(HWND hwnd, const std::function<void(Painter&)>& draw) {
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr || !tree_.IsVisible(*w)) return;
  const HDC hdc = gdi_.GetWindowDC(hwnd);
  gdi_.Paint(hdc, draw);
  gdi_.ReleaseDC(hwnd, hdc);
}

void ControlHost::SetStyle(HWND hwnd, DWORD style) {
  if (Window* w = tree_.Find(hwnd)) tree_.SetStyle(*w, style);
}

void ControlHost::Resize(HWND hwnd, int width, int height) {
  Window* w = tree_.Find(hwnd);
  if (w == nullptr) return;
  const Rect r = w->rect();
  // The top left corner stays: a window at (10, 20) resized to 32 by 32 ends at (42, 52).
  tree_.SetRect(*w, {r.left, r.top, r.left + width, r.top + height});
}

}  // namespace drune::platform

// Painting of the built-in windows: dialog frames, controls, message boxes.
#include <algorithm>

#include "fonts.h"
#include "windows.h"

namespace drune::platform {

namespace {

constexpr Pixel kBlack = MakePixel(0, 0, 0);
constexpr Pixel kWhite = MakePixel(255, 255, 255);
constexpr Pixel kFace = MakePixel(192, 192, 192);
constexpr Pixel kShadow = MakePixel(128, 128, 128);
constexpr Pixel kCaption = MakePixel(0, 0, 128);
constexpr int kCaptionHeight = 18;
constexpr int kModalFrame = 4;

void FillClipped(Surface& s, const std::vector<Rect>& clip, const Rect& r, Pixel p) {
  for (const Rect& c : clip) s.Fill(r.Intersect(c), p);
}

void Outline(Surface& s, const std::vector<Rect>& clip, const Rect& r, int width, Pixel p) {
  FillClipped(s, clip, {r.left, r.top, r.right, r.top + width}, p);
  FillClipped(s, clip, {r.left, r.bottom - width, r.right, r.bottom}, p);
  FillClipped(s, clip, {r.left, r.top, r.left + width, r.bottom}, p);
  FillClipped(s, clip, {r.right - width, r.top, r.right, r.bottom}, p);
}

}  // namespace

FrameInsets Windows::FrameOf(const Window& w) const {
  FrameInsets in;
  bool caption = (w.style & WS_CAPTION) == WS_CAPTION;
  bool modal = (w.exStyle & WS_EX_DLGMODALFRAME) != 0 ||
               (w.dialog != nullptr && (w.style & DS_MODALFRAME) != 0);
  int edge = 0;
  if (modal) {
    edge = kModalFrame;
  } else if ((w.style & WS_BORDER) != 0 || (w.style & WS_DLGFRAME) != 0) {
    edge = 1;
  }
  in.left = in.right = in.bottom = edge;
  in.top = edge + (caption ? kCaptionHeight : 0);
  return in;
}

Windows::MessageBoxGeometry Windows::LayoutBox(std::string_view text, std::string_view caption,
                                               UINT style, const Font* font) const {
  (void)caption;
  int charW = font != nullptr ? font->AveCharWidth() : 6;
  int lineH = font != nullptr ? font->Height() : 13;
  bool icon = (style & MB_ICONMASK) != 0;
  int textW = std::clamp(static_cast<int>(text.size()) * charW, 60, screen_.Width() * 3 / 4);
  int lines = std::max(1, static_cast<int>(text.size()) * charW / std::max(1, textW) + 1);
  int textH = std::max(lines * lineH, icon ? 32 : lineH);
  int clientW = 16 + (icon ? 32 + 12 : 0) + textW + 16;
  clientW = std::max(clientW, 120);
  int clientH = 16 + textH + 12 + 24 + 12;
  Window probe;
  probe.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  probe.exStyle = WS_EX_DLGMODALFRAME;
  FrameInsets in = FrameOf(probe);
  int winW = clientW + in.left + in.right;
  int winH = clientH + in.top + in.bottom;
  int left = (screen_.Width() - winW) / 2;
  int top = (screen_.Height() - winH) / 2;
  MessageBoxGeometry g;
  g.window = {left, top, left + winW, top + winH};
  int cx = left + in.left;
  int cy = top + in.top;
  g.icon = {cx + 16, cy + 16};
  int tx = cx + 16 + (icon ? 32 + 12 : 0);
  g.text = {tx, cy + 16, tx + textW, cy + 16 + textH};
  int bw = 60;
  int bx = cx + (clientW - bw) / 2;
  int by = cy + 16 + textH + 12;
  g.button = {bx, by, bx + bw, by + 24};
  return g;
}

void Windows::PaintTopLevel(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || !IsVisible(*w)) return;
  std::vector<Rect> clip = VisibleRegion(*w, w->rect);
  if (clip.empty()) return;
  PaintWindow(*w, clip);
  for (const Rect& r : clip) ScreenChanged(r);
}

void Windows::PaintWindow(Window& w, const std::vector<Rect>& clip) {
  Rect r = w.rect;
  bool enabled = Enabled(w);
  switch (w.cls->kind) {
    case ControlKind::Dialog: {
      FrameInsets in = FrameOf(w);
      Rect client = ClientRectScreen(w);
      FillClipped(screen_, clip, r, kFace);
      Outline(screen_, clip, r, 1, kBlack);
      if (in.top > in.left) {
        Rect cap{r.left + in.left, r.top + in.left, r.right - in.right, client.top};
        FillClipped(screen_, clip, cap, w.hwnd == active_ ? kCaption : kWhite);
      }
      FillClipped(screen_, clip, client, kWhite);
      break;
    }
    case ControlKind::Button: {
      DWORD t = w.style & BS_TYPEMASK;
      if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON) {
        FillClipped(screen_, clip, r, kFace);
        Outline(screen_, clip, r, t == BS_DEFPUSHBUTTON ? 2 : 1, kBlack);
      } else {
        FillClipped(screen_, clip, r, kWhite);
        int box = std::min(13, r.Height());
        Rect b{r.left, r.top + (r.Height() - box) / 2, r.left + box, r.top + (r.Height() - box) / 2 + box};
        Outline(screen_, clip, b, 1, enabled ? kBlack : kShadow);
        if (std::get<ButtonState>(w.control).check != 0)
          FillClipped(screen_, clip, {b.left + 3, b.top + 3, b.right - 3, b.bottom - 3}, kBlack);
      }
      break;
    }
    case ControlKind::Edit:
      FillClipped(screen_, clip, r, kWhite);
      if ((w.style & WS_BORDER) != 0) Outline(screen_, clip, r, 1, enabled ? kBlack : kShadow);
      break;
    case ControlKind::Static:
      FillClipped(screen_, clip, r, kWhite);
      if ((w.style & SS_TYPEMASK) == SS_ICON && std::get<StaticState>(w.control).icon != 0)
        FillClipped(screen_, clip, {r.left, r.top, r.left + 32, r.top + 32}, MakePixel(255, 255, 0));
      break;
    default:
      break;
  }
  if (w.font != nullptr && w.cls->kind != ControlKind::Edit)
    w.font->Draw(screen_, r, r.left, r.top, w.text, enabled ? kBlack : kShadow);
}

}  // namespace drune::platform

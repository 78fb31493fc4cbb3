/*
 * Derives frame rectangles from the style bits and paints the frame with the same functions, so
 * layout and drawing agree. Insets turns the bits into edge widths, and ClientRect and CaptionRect
 * subtract them from the window. DrawFrame measures with FrameMetrics::For(fonts), so a caller
 * that places the client area needs those metrics too, not the 18-pixel default, once the system
 * font is taller than 15 pixels.
 */
#include "look/frame.h"

#include <algorithm>

#include "look/colors.h"

namespace drune::platform::look {

const Font& SystemFont(FontEngine& fonts) { return fonts.Get("System", 10, true); }

FrameMetrics FrameMetrics::ForCaption(const Font& captionFont) {
  return {std::max(kCaptionHeight, captionFont.Height() + 3)};
}

bool HasDialogFrame(DWORD style, DWORD exStyle) {
  if (exStyle & WS_EX_DLGMODALFRAME) return true;
  // On a child window the low style bits belong to the control's class, so this bit says nothing
  // about a frame there.
  if ((style & DS_MODALFRAME) && !(style & WS_CHILD)) return true;
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so this holds only when the second is set
  // without the first.
  return (style & WS_CAPTION) == WS_DLGFRAME;
}

FrameInsets Insets(DWORD style, DWORD exStyle, const FrameMetrics& metrics) {
  int frame = 0;
  if (HasDialogFrame(style, exStyle))
    frame = kDialogFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  FrameInsets in{frame, frame, frame, frame};
  // The extra kBorder is the black line under the bar: with a dialog frame and default metrics the
  // top is 5 + 18 + 1 = 24.
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += metrics.captionHeight + kBorder;
  return in;
}

Rect ClientRect(const Rect& window, DWORD style, DWORD exStyle, const FrameMetrics& metrics) {
  const FrameInsets in = Insets(style, exStyle, metrics);
  return {window.left + in.left, window.top + in.top, window.right - in.right,
          window.bottom - in.bottom};
}

Rect CaptionRect(const Rect& window, DWORD style, DWORD exStyle, const FrameMetrics& metrics) {
  if ((style & WS_CAPTION) != WS_CAPTION) return {};
  const FrameInsets in = Insets(style, exStyle, metrics);
  // The top starts from in.left, the bare frame width, because in.top already counts the bar.
  return {window.left + in.left, window.top + in.left, window.right - in.right,
          window.top + in.left + metrics.captionHeight};
}

Rect SysMenuRect(const Rect& window, DWORD style, DWORD exStyle, const FrameMetrics& metrics) {
  const Rect bar = CaptionRect(window, style, exStyle, metrics);
  if (bar.Empty()) return {};
  return {bar.left, bar.top, std::min(bar.right, bar.left + metrics.captionHeight), bar.bottom};
}

void DrawFrame(Painter& p, const Rect& window, DWORD style, DWORD exStyle,
               std::string_view caption, bool active, bool sysMenu, FontEngine& fonts) {
  Painter::Saved saved(p);
  p.ClipTo(window);
  const Pixel band = active ? kActiveCaption : kInactiveCaption;
  const FrameMetrics metrics = FrameMetrics::For(fonts);
  if (HasDialogFrame(style, exStyle)) {
    p.Frame(window, kWindowFrame);
    for (int i = 1; i < kDialogFrame - 1; ++i) p.Frame(window.Inflate(-i, -i), band);
    p.Frame(window.Inflate(-(kDialogFrame - 1), -(kDialogFrame - 1)), kWindowFrame);
  } else if (style & WS_BORDER) {
    p.Frame(window, kWindowFrame);
  }
  const Rect bar = CaptionRect(window, style, exStyle, metrics);
  if (bar.Empty()) return;
  p.HLine(bar.left, bar.right, bar.bottom, kWindowFrame);
  Rect title = bar;
  if (sysMenu) {
    const Rect box = SysMenuRect(window, style, exStyle, metrics);
    p.Fill(box, kButtonFace);
    p.VLine(box.right, box.top, box.bottom, kWindowFrame);
    // The bar in the box: white with a black outline and a gray drop shadow.
    const int w = std::min(13, box.Width() - 4);
    // An 18-pixel box gives w = 13, starting 2 pixels in, on rows 7 to 9. The shadow is filled
    // first, so the bar hides all but its right and bottom edges.
    const Rect dash{box.left + (box.Width() - w) / 2, box.top + box.Height() / 2 - 2,
                    box.left + (box.Width() - w) / 2 + w, box.top + box.Height() / 2 + 1};
    p.Fill(dash.Offset(1, 1), kButtonShadow);
    p.Fill(dash, kWindow);
    p.Frame(dash, kWindowFrame);
    title.left = box.right + 1;
  }
  if (title.Empty()) return;
  p.Fill(title, band);
  const Font& font = SystemFont(fonts);
  const int tw = font.TextWidth(caption);
  int x = title.left + (title.Width() - tw) / 2;
  if (tw > title.Width() - 4) x = title.left + 2;  // too long: keep its start in view
  const int y = title.top + (title.Height() - font.Height()) / 2;
  p.ClipTo(title);
  p.SetFont(&font);
  p.Text(x, y, caption, active ? kCaptionText : kInactiveCaptionText);
}

}  // namespace drune::platform::look

/*
 * Paints push buttons, check boxes, edit fields and static text from the state passed in, and
 * keeps nothing between calls. Each function clips to the control's rectangle and sets the font
 * before it draws, and puts text on top of the filled background. Captions are measured with
 * LineWidth and drawn with DrawLine under the same prefix flag, so that centring and focus frames
 * match the drawn text. The edit field instead measures and draws its string raw.
 */
#include "look/controls.h"

#include <algorithm>

#include "look/colors.h"
#include "look/frame.h"
#include "look/text_layout.h"

namespace drune::platform::look {

void DrawPushButton(Painter& p, const Rect& r, std::string_view text, const Font& font,
                    bool isDefault, bool focused, bool pressed, bool enabled) {
  Painter::Saved saved(p);
  p.ClipTo(r);
  p.SetFont(&font);
  // Black outline with the corner pixels cut off.
  p.HLine(r.left + 1, r.right - 1, r.top, kWindowFrame);
  p.HLine(r.left + 1, r.right - 1, r.bottom - 1, kWindowFrame);
  p.VLine(r.left, r.top + 1, r.bottom - 1, kWindowFrame);
  p.VLine(r.right - 1, r.top + 1, r.bottom - 1, kWindowFrame);
  int edge = 1;
  if (isDefault) {
    p.Frame(r.Inflate(-1, -1), kWindowFrame);
    edge = 2;
  }
  // The default button's second black ring costs one more pixel per side: an 80 by 24 button at 0,
  // 0 has the face 2, 2 to 78, 22.
  const Rect face = r.Inflate(-edge, -edge);
  if (face.Empty()) return;
  p.Fill(face, kButtonFace);
  int shift = 0;
  if (pressed) {
    p.HLine(face.left, face.right, face.top, kButtonShadow);
    p.VLine(face.left, face.top, face.bottom, kButtonShadow);
    shift = 1;
  } else {
    // Light from the top left: one white line, two gray ones.
    p.HLine(face.left, face.right - 1, face.top, kButtonHighlight);
    p.VLine(face.left, face.top, face.bottom - 1, kButtonHighlight);
    p.HLine(face.left, face.right, face.bottom - 1, kButtonShadow);
    p.HLine(face.left + 1, face.right, face.bottom - 2, kButtonShadow);
    p.VLine(face.right - 1, face.top, face.bottom, kButtonShadow);
    p.VLine(face.right - 2, face.top + 1, face.bottom, kButtonShadow);
  }
  // Leaves out the bevel, one pixel at the top left and two at the bottom right.
  const Rect inner{face.left + 1, face.top + 1, face.right - 2, face.bottom - 2};
  const int tw = LineWidth(text, font, true);
  // With inner from 3 to 76 and text 30 wide, x is 3 + 43 / 2 = 24, or 25 when pressed. Text wider
  // than inner starts left of it and is cut at both ends.
  const int x = inner.left + (inner.Width() - tw) / 2 + shift;
  const int y = inner.top + (inner.Height() - font.Height()) / 2 + shift;
  p.ClipTo(inner);
  DrawLine(p, x, y, text, enabled ? kButtonText : kGrayText, true);
  if (focused && !text.empty()) p.DottedFrame({x - 2, y, x + tw + 2, y + font.Height()}, kWindowFrame);
}

void DrawCheckBox(Painter& p, const Rect& r, std::string_view text, const Font& font, int check,
                  bool focused, bool enabled) {
  Painter::Saved saved(p);
  p.ClipTo(r);
  p.SetFont(&font);
  p.Fill(r, kDialogBackground);
  // Scales with the font's resolution, 96 dpi being the base, but never beyond the row's height.
  const int size = std::min(kCheckBoxSize * font.Dpi() / 96, r.Height());
  const Rect box{r.left, r.top + (r.Height() - size) / 2, r.left + size,
                 r.top + (r.Height() - size) / 2 + size};
  p.Frame(box, kWindowFrame);
  const Rect in = box.Inflate(-1, -1);
  // 1 draws a cross from two diagonals; other nonzero values give a gray box.
  if (check == 1) {
    for (int i = 0; i < in.Width() && i < in.Height(); ++i) {
      p.Plot(in.left + i, in.top + i, kWindowFrame);
      p.Plot(in.right - 1 - i, in.top + i, kWindowFrame);
    }
  } else if (check != 0) {
    p.Fill(in, kButtonFace);
  }
  const int x = box.right + 5;
  const int tw = LineWidth(text, font, true);
  const int y = r.top + (r.Height() - font.Height()) / 2;
  p.ClipTo({x - 2, r.top, r.right, r.bottom});
  DrawLine(p, x, y, text, enabled ? kWindowText : kGrayText, true);
  if (focused && !text.empty())
    p.DottedFrame({x - 2, y - 1, x + tw + 2, y + font.Height() + 1}, kWindowFrame);
}

void DrawEdit(Painter& p, const Rect& r, std::string_view shown, const Font& font, bool border,
              bool enabled, bool focused, bool caretOn, int caretIndex) {
  Painter::Saved saved(p);
  p.ClipTo(r);
  p.SetFont(&font);
  p.Fill(r, kWindow);
  if (border) p.Frame(r, kWindowFrame);
  const int b = border ? kBorder : 0;
  const Rect area{r.left + b + 2, r.top + b, r.right - b - 1, r.bottom - b};
  if (area.Empty()) return;
  // Keeps the index within the text, so substr cannot throw: -1 becomes 0, and an index past the
  // end becomes the length. The length is capped before the cast to int.
  const auto index = static_cast<std::size_t>(
      std::clamp(caretIndex, 0, static_cast<int>(std::min<std::size_t>(shown.size(), 0x7FFF))));
  const int caretX = font.TextWidth(shown.substr(0, index));
  // Scrolls just enough to keep the caret in the last visible column: with an area 50 wide and the
  // caret at 70, the text moves left by 21.
  const int scroll = std::max(0, caretX - (area.Width() - 1));
  const int x = area.left - scroll;
  const int y = area.top + (area.Height() - font.Height()) / 2;
  p.ClipTo({area.left - 1, area.top, area.right, area.bottom});
  p.Text(x, y, shown, enabled ? kWindowText : kGrayText);
  if (focused && caretOn) p.VLine(x + caretX, y, y + font.Height(), kWindowText);
}

void DrawStatic(Painter& p, const Rect& r, std::string_view text, const Font& font, DWORD style,
                bool enabled, Pixel background) {
  Painter::Saved saved(p);
  p.ClipTo(r);
  p.SetFont(&font);
  p.Fill(r, background);
  const DWORD type = style & SS_TYPEMASK;
  // For icons only the background is painted here.
  if (type == SS_ICON) return;
  const bool prefix = !(style & SS_NOPREFIX);
  const Pixel color = enabled ? kWindowText : kGrayText;
  int y = r.top;
  for (std::string_view line : WrapText(text, font, r.Width(), prefix)) {
    // A line that starts above the bottom edge is still drawn, and the clip cuts off its lower
    // part.
    if (y >= r.bottom) break;
    int x = r.left;
    if (type == SS_CENTER) x += (r.Width() - LineWidth(line, font, prefix)) / 2;
    if (type == SS_RIGHT) x = r.right - LineWidth(line, font, prefix);
    DrawLine(p, x, y, line, color, prefix);
    y += font.Height();
  }
}

}  // namespace drune::platform::look

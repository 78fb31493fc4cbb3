/*
 * Paints window frames, push buttons, check boxes, edit fields, static text and icons into a
 * Surface, and works out the rectangles and line breaks that go with them. A drawing routine cuts
 * the caller's clip down to its own rectangle and then paints back to front, so later fills and
 * lines cover earlier ones. Insets is the base of the frame geometry: the client, caption and
 * system box rectangles and the message box layout are derived from it, which keeps painting and
 * layout in step. LineWidth and WrapText do the same for text, measuring with the '&' rules that
 * DrawLine paints by. Nothing is remembered between calls; focus, pressed and caret state come in
 * as arguments.
 */
#include "look.h"

#include <algorithm>

#include "text.h"

namespace drune::platform::look {

namespace {

void Fill(Surface& s, const Rect& clip, const Rect& r, Pixel p) { s.Fill(r.Intersect(clip), p); }

// `x1` is excluded, as `y1` is in VLine: a line from 10 to 14 covers pixels 10 to 13. Callers can
// therefore pass the edges of a Rect unchanged.
void HLine(Surface& s, const Rect& clip, int x0, int x1, int y, Pixel p) {
  Fill(s, clip, {x0, y, x1, y + 1}, p);
}
void VLine(Surface& s, const Rect& clip, int x, int y0, int y1, Pixel p) {
  Fill(s, clip, {x, y0, x + 1, y1}, p);
}
// The frame is one pixel thick and lies inside `r`, hence the `- 1` on the excluded right and
// bottom edges. A thicker frame is made by calling this again with a shrunken rectangle.
void FrameRect(Surface& s, const Rect& clip, const Rect& r, Pixel p) {
  if (r.Empty()) return;
  HLine(s, clip, r.left, r.right, r.top, p);
  HLine(s, clip, r.left, r.right, r.bottom - 1, p);
  VLine(s, clip, r.left, r.top, r.bottom, p);
  VLine(s, clip, r.right - 1, r.top, r.bottom, p);
}
// This writes into the row directly instead of going through Surface::Fill, so the point has to be
// checked against the surface bounds as well as the clip.
void Plot(Surface& s, const Rect& clip, int x, int y, Pixel p) {
  const Rect c = clip.Intersect(s.Bounds());
  if (c.Contains({x, y})) s.Row(y)[x] = p;
}
// The focus rectangle: every other pixel, on a grid fixed to the screen.
void DottedRect(Surface& s, const Rect& clip, const Rect& r, Pixel p) {
  if (r.Empty()) return;
  for (int x = r.left; x < r.right; ++x) {
    // The parity of x + y picks the pixels, so the four sides agree at the corners and the pattern
    // does not depend on where the rectangle starts. With left 10 and top 5 the sum is 15, so the
    // corner stays blank and the first dot falls on x = 11.
    if (((x + r.top) & 1) == 0) Plot(s, clip, x, r.top, p);
    if (((x + r.bottom - 1) & 1) == 0) Plot(s, clip, x, r.bottom - 1, p);
  }
  // The top and bottom rows are done already, so the sides leave them out.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    if (((r.left + y) & 1) == 0) Plot(s, clip, r.left, y, p);
    if (((r.right - 1 + y) & 1) == 0) Plot(s, clip, r.right - 1, y, p);
  }
}
// Negative amounts shrink the rectangle. Nothing stops it from turning inside out, so callers test
// the result with Empty() or hand it to FrameRect, which does.
Rect Inflate(const Rect& r, int dx, int dy) {
  return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// One line with '&' markers: the marked letter underlined, "&&" one '&'.
void DrawLine(Surface& s, const Rect& clip, int x, int y, std::string_view line, const Font& font,
              Pixel color, bool prefix) {
  if (!prefix) {
    font.Draw(s, clip, x, y, line, color);
    return;
  }
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t amp = line.find('&', i);
    // Text up to the next marker is drawn as one run, or the whole rest when there is none.
    // "E&xit" is drawn as "E", then "x" with its underline, then "it".
    const std::string_view run = line.substr(i, amp == std::string_view::npos ? amp : amp - i);
    font.Draw(s, clip, x, y, run, color);
    x += font.TextWidth(run);
    // A '&' at the very end marks nothing and is not drawn; LineWidth gives it no width either.
    if (amp == std::string_view::npos || amp + 1 >= line.size()) break;
    const std::string_view marked = line.substr(amp + 1, 1);
    font.Draw(s, clip, x, y, marked, color);
    const int w = font.TextWidth(marked);
    if (marked[0] != '&') HLine(s, clip, x, x + w, y + font.Ascent() + 1, color);
    x += w;
    // Skips the '&' and the letter after it, so the second half of "&&" is not read as a new
    // marker.
    i = amp + 2;
  }
}

// Where the next line of a paragraph ends, starting at `from` (not a blank).
std::size_t FitLine(std::string_view p, std::size_t from, const Font& font, int width,
                    bool prefix) {
  // The end of the last word that still fits. With letters 1 wide and a width of 10, "hello big
  // world" sets it to 5, then 9; the whole text is 15 wide, so the line ends at 9.
  std::size_t best = std::string_view::npos;
  std::size_t end = from;
  while (end < p.size()) {
    std::size_t next = p.find(' ', end);
    if (next == std::string_view::npos) next = p.size();
    // The width is measured from the start of the line each time, so the blanks between the words
    // count too.
    if (next > from && LineWidth(p.substr(from, next - from), font, prefix) > width) break;
    best = next;
    end = next;
    while (end < p.size() && p[end] == ' ') ++end;
  }
  // `best` is still npos when the first word is too wide, and equals `from` when the paragraph
  // starts with a blank and no word fits after it. Neither would move the line forward.
  if (best != std::string_view::npos && best > from) return best;
  // The first word alone is too wide: break it between letters, keeping "&x" whole.
  std::size_t cut = from;
  while (cut < p.size() && p[cut] != ' ') {
    std::size_t step = (prefix && p[cut] == '&' && cut + 1 < p.size()) ? 2 : 1;
    // The `cut > from` test lets the first letter through even if it is wider than the line. With
    // letters 8 wide and a width of 20, two letters go on a line, since a third would make 24.
    if (cut > from && LineWidth(p.substr(from, cut + step - from), font, prefix) > width) break;
    cut += step;
  }
  // The result must lie beyond `from`, because WrapText keeps calling until it reaches the end of
  // the paragraph. The `+ 1` covers a start on a blank, where the loop above does not run.
  return std::max(cut, from + 1);
}

}  // namespace

const Font& SystemFont(FontEngine& fonts) { return fonts.Get("System", 10, true); }

// ---------------------------------------------------------------- frames

bool HasDialogFrame(DWORD style, DWORD exStyle) {
  if (exStyle & WS_EX_DLGMODALFRAME) return true;
  // The low style bits have a different meaning for each control class; ES_AUTOHSCROLL, for one,
  // has the same value as DS_MODALFRAME. Without the WS_CHILD test such an edit control would get
  // a dialog frame.
  if ((style & DS_MODALFRAME) && !(style & WS_CHILD)) return true;
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so this is true only for WS_DLGFRAME alone.
  // A window with both bits has a caption and, unless a test above matched, the thin border.
  return (style & WS_CAPTION) == WS_DLGFRAME;
}

// The dialog frame wins over WS_BORDER; the two are not added up. A caption adds its own height
// plus one border width for the line DrawFrame puts below it.
FrameInsets Insets(DWORD style, DWORD exStyle) {
  int frame = 0;
  if (HasDialogFrame(style, exStyle))
    frame = kDialogFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  FrameInsets in{frame, frame, frame, frame};
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += kCaptionHeight + kBorder;
  return in;
}

// The result is not clamped: a window narrower than its left and right insets gives a right edge
// left of the left edge.
Rect ClientRect(const Rect& window, DWORD style, DWORD exStyle) {
  const FrameInsets in = Insets(style, exStyle);
  return {window.left + in.left, window.top + in.top, window.right - in.right,
          window.bottom - in.bottom};
}

Rect CaptionRect(const Rect& window, DWORD style, DWORD exStyle) {
  if ((style & WS_CAPTION) != WS_CAPTION) return {};
  const FrameInsets in = Insets(style, exStyle);
  // `in.left` serves as the top offset too, because `in.top` already includes the caption while
  // the frame is equally thick on every side. The line below the bar is not part of this
  // rectangle.
  return {window.left + in.left, window.top + in.left, window.right - in.right,
          window.top + in.left + kCaptionHeight};
}

// A square as high as the caption, cut off at the right end of a narrow bar. It is pure geometry:
// whether the window has the box at all is decided by DrawFrame's `sysMenu` argument.
Rect SysMenuRect(const Rect& window, DWORD style, DWORD exStyle) {
  const Rect bar = CaptionRect(window, style, exStyle);
  if (bar.Empty()) return {};
  return {bar.left, bar.top, std::min(bar.right, bar.left + kCaptionHeight), bar.bottom};
}

void DrawFrame(Surface& s, const Rect& clip, const Rect& window, DWORD style, DWORD exStyle,
               std::string_view caption, bool active, bool sysMenu, FontEngine& fonts) {
  const Rect c = clip.Intersect(window);
  if (c.Empty()) return;
  const Pixel band = active ? kActiveCaption : kInactiveCaption;
  if (HasDialogFrame(style, exStyle)) {
    FrameRect(s, c, window, kWindowFrame);
    // Rings 1 to kDialogFrame - 2 take the caption colour, between a dark outer and a dark inner
    // ring. A frame 5 thick would have coloured rings 1, 2 and 3.
    for (int i = 1; i < kDialogFrame - 1; ++i) FrameRect(s, c, Inflate(window, -i, -i), band);
    FrameRect(s, c, Inflate(window, -(kDialogFrame - 1), -(kDialogFrame - 1)), kWindowFrame);
  } else if (style & WS_BORDER) {
    FrameRect(s, c, window, kWindowFrame);
  }
  const Rect bar = CaptionRect(window, style, exStyle);
  if (bar.Empty()) return;
  HLine(s, c, bar.left, bar.right, bar.bottom, kWindowFrame);
  Rect title = bar;
  if (sysMenu) {
    const Rect box = SysMenuRect(window, style, exStyle);
    Fill(s, c, box, kButtonFace);
    VLine(s, c, box.right, box.top, box.bottom, kWindowFrame);
    // The bar in the box: white with a black outline and a gray drop shadow.
    const int w = std::min(13, box.Width() - 4);
    // Three rows high, so the outline leaves one white row. In a box 18 by 18 the width is min(13,
    // 14) = 13, which puts the bar at columns 2 to 14 and rows 7 to 9.
    const Rect dash{box.left + (box.Width() - w) / 2, box.top + box.Height() / 2 - 2,
                    box.left + (box.Width() - w) / 2 + w, box.top + box.Height() / 2 + 1};
    Fill(s, c, dash.Offset(1, 1), kButtonShadow);
    Fill(s, c, dash, kWindow);
    FrameRect(s, c, dash, kWindowFrame);
    // Column `box.right` holds the dividing line, so the title starts one pixel after it.
    title.left = box.right + 1;
  }
  if (title.Empty()) return;
  Fill(s, c, title, band);
  const Font& font = SystemFont(fonts);
  const int tw = font.TextWidth(caption);
  int x = title.left + (title.Width() - tw) / 2;
  if (tw > title.Width() - 4) x = title.left + 2;  // too long: keep its start in view
  const int y = title.top + (title.Height() - font.Height()) / 2;
  // Clipping to the title keeps a long caption off the system box and the frame.
  font.Draw(s, c.Intersect(title), x, y, caption, active ? kCaptionText : kInactiveCaptionText);
}

// ---------------------------------------------------------------- controls

void DrawPushButton(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                    const Font& font, bool isDefault, bool focused, bool pressed, bool enabled) {
  const Rect c = clip.Intersect(r);
  if (c.Empty()) return;
  // Black outline with the corner pixels cut off.
  HLine(s, c, r.left + 1, r.right - 1, r.top, kWindowFrame);
  HLine(s, c, r.left + 1, r.right - 1, r.bottom - 1, kWindowFrame);
  VLine(s, c, r.left, r.top + 1, r.bottom - 1, kWindowFrame);
  VLine(s, c, r.right - 1, r.top + 1, r.bottom - 1, kWindowFrame);
  // Thickness of the dark outline: 1, or 2 with the extra ring of the default button. The face and
  // the text area shrink with it.
  int edge = 1;
  if (isDefault) {
    FrameRect(s, c, Inflate(r, -1, -1), kWindowFrame);
    edge = 2;
  }
  const Rect face = Inflate(r, -edge, -edge);
  if (face.Empty()) return;
  Fill(s, c, face, kButtonFace);
  int shift = 0;
  if (pressed) {
    HLine(s, c, face.left, face.right, face.top, kButtonShadow);
    VLine(s, c, face.left, face.top, face.bottom, kButtonShadow);
    shift = 1;
  } else {
    // Light from the top left: one white line, two gray ones.
    HLine(s, c, face.left, face.right - 1, face.top, kButtonHighlight);
    VLine(s, c, face.left, face.top, face.bottom - 1, kButtonHighlight);
    HLine(s, c, face.left, face.right, face.bottom - 1, kButtonShadow);
    // The second gray lines start one pixel in, at the left here and at the top below, so that
    // white and gray meet on a diagonal in the two corners they share.
    HLine(s, c, face.left + 1, face.right, face.bottom - 2, kButtonShadow);
    VLine(s, c, face.right - 1, face.top, face.bottom, kButtonShadow);
    VLine(s, c, face.right - 2, face.top + 1, face.bottom, kButtonShadow);
  }
  // Leaves out the one light and two gray lines, and stays the same when pressed so that the label
  // moves only by `shift`. For a face 40 wide at 0, the inner width is 37; a label 20 wide starts
  // at 1 + 8 = 9, or at 10 when pressed.
  const Rect inner{face.left + 1, face.top + 1, face.right - 2, face.bottom - 2};
  const int tw = LineWidth(text, font, true);
  const int x = inner.left + (inner.Width() - tw) / 2 + shift;
  const int y = inner.top + (inner.Height() - font.Height()) / 2 + shift;
  DrawLine(s, c.Intersect(inner), x, y, text, font, enabled ? kButtonText : kGrayText, true);
  if (focused && !text.empty())
    DottedRect(s, c.Intersect(inner), {x - 2, y, x + tw + 2, y + font.Height()}, kWindowFrame);
}

void DrawCheckBox(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                  const Font& font, int check, bool focused, bool enabled) {
  const Rect c = clip.Intersect(r);
  if (c.Empty()) return;
  Fill(s, c, r, kDialogBackground);
  const int size = std::min(kCheckBoxSize, r.Height());
  const Rect box{r.left, r.top + (r.Height() - size) / 2, r.left + size,
                 r.top + (r.Height() - size) / 2 + size};
  FrameRect(s, c, box, kWindowFrame);
  const Rect in = Inflate(box, -1, -1);
  // 1 draws a cross from two diagonals; any other nonzero value fills the box with gray.
  if (check == 1) {
    for (int i = 0; i < in.Width() && i < in.Height(); ++i) {
      Plot(s, c, in.left + i, in.top + i, kWindowFrame);
      Plot(s, c, in.right - 1 - i, in.top + i, kWindowFrame);
    }
  } else if (check != 0) {
    Fill(s, c, in, kButtonFace);
  }
  const int x = box.right + 5;
  const int tw = LineWidth(text, font, true);
  const int y = r.top + (r.Height() - font.Height()) / 2;
  // Starts two pixels left of the text to leave room for the focus rectangle's left side.
  const Rect textClip = c.Intersect({x - 2, r.top, r.right, r.bottom});
  DrawLine(s, textClip, x, y, text, font, enabled ? kWindowText : kGrayText, true);
  if (focused && !text.empty())
    DottedRect(s, textClip, {x - 2, y - 1, x + tw + 2, y + font.Height() + 1}, kWindowFrame);
}

void DrawEdit(Surface& s, const Rect& clip, const Rect& r, std::string_view shown,
              const Font& font, bool border, bool enabled, bool focused, bool caretOn,
              int caretIndex) {
  const Rect c = clip.Intersect(r);
  if (c.Empty()) return;
  Fill(s, c, r, kWindow);
  if (border) FrameRect(s, c, r, kWindowFrame);
  const int b = border ? kBorder : 0;
  const Rect area{r.left + b + 2, r.top + b, r.right - b - 1, r.bottom - b};
  if (area.Empty()) return;
  // A caret index below zero or past the end is moved into the text. The cap at 0x7FFF keeps the
  // size within int before the cast.
  const auto index = static_cast<std::size_t>(
      std::clamp(caretIndex, 0, static_cast<int>(std::min<std::size_t>(shown.size(), 0x7FFF))));
  const int caretX = font.TextWidth(shown.substr(0, index));
  // The scroll position is worked out anew from the caret on each call. With the caret at 130 in
  // an area 100 wide it is 31, which puts the caret at 99, the last visible column; a caret that
  // fits gives 0 and shows the text from its start.
  const int scroll = std::max(0, caretX - (area.Width() - 1));
  const int x = area.left - scroll;
  const int y = area.top + (area.Height() - font.Height()) / 2;
  const Rect textClip = c.Intersect({area.left - 1, area.top, area.right, area.bottom});
  font.Draw(s, textClip, x, y, shown, enabled ? kWindowText : kGrayText);
  if (focused && caretOn) VLine(s, textClip, x + caretX, y, y + font.Height(), kWindowText);
}

// With `prefix`, a marker has no width and "&&" counts as one '&', so "E&xit" is as wide as its
// four letters.
int LineWidth(std::string_view line, const Font& font, bool prefix) {
  if (!prefix) return font.TextWidth(line);
  int w = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '&') {
      if (++i >= line.size()) break;
    }
    // Without the cast, characters above 127 would become negative codes where char is signed.
    w += font.CharWidth(static_cast<unsigned char>(line[i]));
  }
  return w;
}

// The lines are views into `text`, which must outlive them. There is always at least one line:
// empty text gives one empty line, and "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> WrapText(std::string_view text, const Font& font, int width,
                                       bool prefix) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t brk = text.find_first_of("\r\n", start);
    const std::string_view p =
        text.substr(start, brk == std::string_view::npos ? std::string_view::npos : brk - start);
    // A width of zero or less turns wrapping off. A paragraph that fits is kept whole, with its
    // leading and trailing blanks.
    if (width <= 0 || p.empty() || LineWidth(p, font, prefix) <= width) {
      lines.push_back(p);
    } else {
      std::size_t from = 0;
      while (from < p.size()) {
        const std::size_t end = FitLine(p, from, font, width, prefix);
        std::size_t last = end;
        while (last > from && p[last - 1] == ' ') --last;
        lines.push_back(p.substr(from, last - from));
        from = end;
        while (from < p.size() && p[from] == ' ') ++from;
      }
    }
    if (brk == std::string_view::npos) break;
    start = brk + 1;
    // "\r\n" counts as one break, while a lone '\r' or '\n' is a break of its own.
    if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

void DrawStatic(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                const Font& font, DWORD style, bool enabled, Pixel background) {
  const Rect c = clip.Intersect(r);
  if (c.Empty()) return;
  Fill(s, c, r, background);
  const DWORD type = style & SS_TYPEMASK;
  // For an icon control only the background is painted here.
  if (type == SS_ICON) return;
  const bool prefix = !(style & SS_NOPREFIX);
  const Pixel color = enabled ? kWindowText : kGrayText;
  int y = r.top;
  for (std::string_view line : WrapText(text, font, r.Width(), prefix)) {
    // Stops at the first line that starts below the control; a line that is only partly inside is
    // still drawn and cut by the clip.
    if (y >= r.bottom) break;
    int x = r.left;
    if (type == SS_CENTER) x += (r.Width() - LineWidth(line, font, prefix)) / 2;
    if (type == SS_RIGHT) x = r.right - LineWidth(line, font, prefix);
    DrawLine(s, c, x, y, line, font, color, prefix);
    y += font.Height();
  }
}

// Returns the upper-case letter after the first single '&', or 0 if there is none. "Save && E&xit"
// gives 'X'. The loop stops one short of the end, so a trailing '&' is ignored.
char MnemonicOf(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return UpperChar1252(text[i + 1]);
  }
  return 0;
}

// ---------------------------------------------------------------- icons

void DrawIcon(Surface& s, const Rect& clip, int x, int y, const IconImage& icon) {
  if (icon.width <= 0 || icon.height <= 0) return;
  const auto count = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
  if (icon.pixels.size() < count) return;
  // Rows are written directly below, so the area is limited to the surface as well. For an icon at
  // x = -3, px starts at 0 or later and the first source column used is at least 3.
  const Rect c = clip.Intersect(s.Bounds()).Intersect({x, y, x + icon.width, y + icon.height});
  for (int py = c.top; py < c.bottom; ++py) {
    const std::size_t row = static_cast<std::size_t>(py - y) * static_cast<std::size_t>(icon.width);
    Pixel* dst = s.Row(py);
    for (int px = c.left; px < c.right; ++px) {
      const std::size_t i = row + static_cast<std::size_t>(px - x);
      // A nonzero mask entry leaves the background showing. Pixels beyond the end of a short mask
      // count as opaque.
      if (i < icon.mask.size() && icon.mask[i]) continue;
      dst[px] = icon.pixels[i];
    }
  }
}

UINT MessageBoxIconId(UINT style) {
  // The icon choice is a number within the masked bits, not a set of flags: MB_ICONEXCLAMATION
  // equals MB_ICONHAND and MB_ICONQUESTION combined. That is why the whole field is compared.
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return 0;
  }
}

MessageBoxLayout LayoutMessageBox(std::string_view text, std::string_view caption, UINT style,
                                  const Font& font, int screenWidth, int screenHeight) {
  const Point bu = FontEngine::BaseUnits(font);
  const FrameInsets in = Insets(kMessageBoxStyle, kMessageBoxExStyle);
  const int frameW = in.left + in.right;
  const int frameH = in.top + in.bottom;
  const int mx = std::max(8, bu.x * 2);
  const int my = std::max(8, bu.y * 3 / 4);
  const bool hasIcon = MessageBoxIconId(style) != 0;
  const int iconW = hasIcon ? kIconSize + mx : 0;

  const int screenW = std::max(screenWidth, 0);
  const int screenH = std::max(screenHeight, 0);
  // The box aims for at most five eighths of the screen, frame, margins and icon included, but the
  // text gets at least 20 base units. On a 640 screen with a base unit of 8, a frame of 10 in
  // total and no icon, that is 400 - 10 - 32 = 358.
  const int wrapWidth = std::max(bu.x * 20, screenW * 5 / 8 - frameW - 2 * mx - iconW);
  int textW = 0;
  // Markers are off here, so a '&' in a message counts as an ordinary character; drawing has to
  // use the same setting for the widths to match.
  const std::vector<std::string_view> lines = WrapText(text, font, wrapWidth, false);
  for (std::string_view line : lines) textW = std::max(textW, LineWidth(line, font, false));
  const int textH = static_cast<int>(lines.size()) * font.Height();
  const int contentH = std::max(textH, hasIcon ? kIconSize : 0);

  const int buttonW = std::max(bu.x * 10, font.TextWidth("OK") + 4 * bu.x);
  const int buttonH = std::max(23, bu.y * 3 / 2);
  // The 1000 by 1000 window only serves to ask for the system box width, and is large enough that
  // the box is not cut off.
  const int captionW = SysMenuRect({0, 0, 1000, 1000}, kMessageBoxStyle, kMessageBoxExStyle)
                           .Width() + font.TextWidth(caption) + 2 * mx;
  const int clientW = std::max({mx + iconW + textW + mx, buttonW + 2 * mx, captionW, 160});
  const int clientH = my + contentH + my + buttonH + my;

  const int w = clientW + frameW;
  const int h = clientH + frameH;
  MessageBoxLayout out;
  // Centred, except that a box larger than the screen starts at 0, so its top left corner stays in
  // view.
  out.window.left = std::max(0, (screenW - w) / 2);
  out.window.top = std::max(0, (screenH - h) / 2);
  out.window.right = out.window.left + w;
  out.window.bottom = out.window.top + h;
  const int cx = out.window.left + in.left;
  const int cy = out.window.top + in.top;
  out.icon = {cx + mx, cy + my};
  // Text shorter than the icon is centred beside it: a 16 pixel line next to a 32 pixel icon moves
  // down by 8. Taller text starts level with the icon's top.
  const int textTop = cy + my + (contentH - textH) / 2;
  out.text = {cx + mx + iconW, textTop, cx + mx + iconW + textW, textTop + textH};
  // Centred in the whole client width, not under the text. Like the other rectangles here it is in
  // screen coordinates, not relative to the window.
  const int buttonLeft = cx + (clientW - buttonW) / 2;
  const int buttonTop = cy + my + contentH + my;
  out.button = {buttonLeft, buttonTop, buttonLeft + buttonW, buttonTop + buttonH};
  return out;
}

}  // namespace drune::platform::look

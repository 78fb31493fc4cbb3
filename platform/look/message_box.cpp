/*
 * Sizes the box from the inside out: base units give the margins, the wrapped text and the icon
 * give the content, and the widest of content, button and caption sets the client width, with a
 * floor of 160. The frame is then added, the window centred and the parts placed from its client
 * corner. Nothing is drawn here, so the drawing code must use the same font.
 */
#include "look/message_box.h"

#include <algorithm>
#include <vector>

#include "look/frame.h"
#include "look/stock_icons.h"
#include "look/text_layout.h"

namespace drune::platform::look {

// The icon styles are values of one field, not separate flags: MB_ICONEXCLAMATION contains the
// bits of both the hand and the question mark, so the masked field is compared whole.
UINT MessageBoxIconId(UINT style) {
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
  const FrameMetrics metrics = FrameMetrics::ForCaption(font);
  const FrameInsets in = Insets(kMessageBoxStyle, kMessageBoxExStyle, metrics);
  const int frameW = in.left + in.right;
  const int frameH = in.top + in.bottom;
  const int mx = std::max(8, bu.x * 2);
  const int my = std::max(8, bu.y * 3 / 4);
  const bool hasIcon = MessageBoxIconId(style) != 0;
  const int iconW = hasIcon ? kIconSize + mx : 0;

  const int screenW = std::max(screenWidth, 0);
  const int screenH = std::max(screenHeight, 0);
  // On a 640-pixel screen with 8-pixel units and an icon this is 400 - 10 - 32 - 48 = 310; 20
  // units is the floor on narrow screens.
  const int wrapWidth = std::max(bu.x * 20, screenW * 5 / 8 - frameW - 2 * mx - iconW);
  int textW = 0;
  const std::vector<std::string_view> lines = WrapText(text, font, wrapWidth, false);
  for (std::string_view line : lines) textW = std::max(textW, LineWidth(line, font, false));
  const int textH = static_cast<int>(lines.size()) * font.Height();
  const int contentH = std::max(textH, hasIcon ? kIconSize : 0);

  const int buttonW = std::max(bu.x * 10, font.TextWidth("OK") + 4 * bu.x);
  const int buttonH = std::max(23, bu.y * 3 / 2);
  const int captionW = SysMenuRect({0, 0, 1000, 1000}, kMessageBoxStyle, kMessageBoxExStyle, metrics)
                           .Width() + font.TextWidth(caption) + 2 * mx;
  const int clientW = std::max({mx + iconW + textW + mx, buttonW + 2 * mx, captionW, 160});
  const int clientH = my + contentH + my + buttonH + my;

  const int w = clientW + frameW;
  const int h = clientH + frameH;
  MessageBoxLayout out;
  // A box larger than the screen is pinned to 0, so its top left part stays in view.
  out.window.left = std::max(0, (screenW - w) / 2);
  out.window.top = std::max(0, (screenH - h) / 2);
  out.window.right = out.window.left + w;
  out.window.bottom = out.window.top + h;
  const int cx = out.window.left + in.left;
  const int cy = out.window.top + in.top;
  out.icon = {cx + mx, cy + my};
  // Text shorter than the icon is centred beside it: 16 pixels against 32 start 8 lower.
  const int textTop = cy + my + (contentH - textH) / 2;
  out.text = {cx + mx + iconW, textTop, cx + mx + iconW + textW, textTop + textH};
  const int buttonLeft = cx + (clientW - buttonW) / 2;
  const int buttonTop = cy + my + contentH + my;
  out.button = {buttonLeft, buttonTop, buttonLeft + buttonW, buttonTop + buttonH};
  return out;
}

}  // namespace drune::platform::look

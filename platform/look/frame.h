// Window frames: their metrics, the client and caption rectangles they leave,
// and their drawing (border, dialog frame, caption bar, system-menu box).
#pragma once

#include <string_view>

#include "drune/win16.h"
#include "gfx/font.h"
#include "gfx/geometry.h"
#include "gfx/painter.h"

namespace drune::platform::look {

inline constexpr int kBorder = 1;          // WS_BORDER, and each black line of a frame
inline constexpr int kDialogFrame = 5;     // black line, 3-pixel band in the caption colour, black line
inline constexpr int kCaptionHeight = 18;  // the caption bar; a black line under it follows

// The font of captions and message boxes: the desktop's bold system font,
// here "System" at 10 points, bold (Liberation Sans Bold, 13 pixels).
const Font& SystemFont(FontEngine& fonts);

// What a frame's size depends on: the caption bar holds a line of the caption
// font with room around it (18 pixels at 96 dpi, taller on a denser screen).
struct FrameMetrics {
  int captionHeight = kCaptionHeight;
  static FrameMetrics ForCaption(const Font& captionFont);
  static FrameMetrics For(FontEngine& fonts) { return ForCaption(SystemFont(fonts)); }
};

struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};

// A dialog frame: WS_EX_DLGMODALFRAME, DS_MODALFRAME on a top-level window, or
// WS_DLGFRAME without WS_BORDER. Else WS_BORDER (part of WS_CAPTION) is a thin line.
bool HasDialogFrame(DWORD style, DWORD exStyle);
// Window rect -> client rect. WS_POPUP alone: no frame.
FrameInsets Insets(DWORD style, DWORD exStyle, const FrameMetrics& metrics = {});
Rect ClientRect(const Rect& window, DWORD style, DWORD exStyle, const FrameMetrics& metrics = {});
// The caption bar (empty without WS_CAPTION), and the system-menu box at its left.
Rect CaptionRect(const Rect& window, DWORD style, DWORD exStyle, const FrameMetrics& metrics = {});
Rect SysMenuRect(const Rect& window, DWORD style, DWORD exStyle, const FrameMetrics& metrics = {});

// Draws the non-client part of `window`: the frame and the caption bar with
// its centred title in SystemFont (navy with white text when active, white
// with black text when not) and, with `sysMenu`, the system-menu box. The
// client area is left alone.
void DrawFrame(Painter& p, const Rect& window, DWORD style, DWORD exStyle,
               std::string_view caption, bool active, bool sysMenu, FontEngine& fonts);

}  // namespace drune::platform::look

// The layout of a message box: icon, wrapped text and one OK button.
#pragma once

#include <string_view>

#include "drune/win16.h"
#include "gfx/font.h"
#include "gfx/geometry.h"

namespace drune::platform::look {

// The frame of a message box.
inline constexpr DWORD kMessageBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
inline constexpr DWORD kMessageBoxExStyle = WS_EX_DLGMODALFRAME;

// The stock icon a message-box style asks for (MB_ICONHAND -> IDI_HAND, ...), 0 for none.
UINT MessageBoxIconId(UINT style);

struct MessageBoxLayout {
  Rect window;   // centred in the area it was laid out for
  Point icon;    // top-left of the 32 x 32 icon; meaningful when MessageBoxIconId(style) != 0
  Rect text;     // draw with DrawStatic(SS_LEFT | SS_NOPREFIX): it wraps the same way
  Rect button;   // the one OK button (default), centred under the text
};

// All in screen pixels, for a window of kMessageBoxStyle. Pass the font the text
// and the button use (SystemFont, as that desktop did).
MessageBoxLayout LayoutMessageBox(std::string_view text, std::string_view caption, UINT style,
                                  const Font& font, int screenWidth, int screenHeight);

}  // namespace drune::platform::look

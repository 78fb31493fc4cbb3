// The desktop's colours.
#pragma once

#include "gfx/surface.h"

namespace drune::platform::look {

inline constexpr Pixel kDesktop = MakePixel(0, 128, 128);
inline constexpr Pixel kButtonFace = MakePixel(192, 192, 192);
// The dark side of a push button's bevel; a pressed button uses it on the top and left instead.
inline constexpr Pixel kButtonShadow = MakePixel(128, 128, 128);
inline constexpr Pixel kButtonHighlight = MakePixel(255, 255, 255);
inline constexpr Pixel kButtonText = MakePixel(0, 0, 0);
inline constexpr Pixel kWindowFrame = MakePixel(0, 0, 0);
inline constexpr Pixel kWindow = MakePixel(255, 255, 255);      // window and dialog background
inline constexpr Pixel kWindowText = MakePixel(0, 0, 0);
inline constexpr Pixel kActiveCaption = MakePixel(0, 0, 128);   // also the active dialog frame
inline constexpr Pixel kCaptionText = MakePixel(255, 255, 255);
// The active pair reversed in tone: change it together with kInactiveCaptionText, or the title may
// become unreadable.
inline constexpr Pixel kInactiveCaption = MakePixel(255, 255, 255);
inline constexpr Pixel kInactiveCaptionText = MakePixel(0, 0, 0);
inline constexpr Pixel kGrayText = MakePixel(128, 128, 128);
// An alias, so a new kWindow colour also reaches the background that DrawCheckBox fills.
inline constexpr Pixel kDialogBackground = kWindow;

}  // namespace drune::platform::look

// The desktop's stock icons, 32 x 32 in the 16 VGA colours, drawn by code.
#pragma once

#include <vector>

#include "drune/win16.h"
#include "gfx/icon.h"

namespace drune::platform::look {

inline constexpr int kIconSize = 32;

// IDI_HAND (red stop sign with a white X), IDI_EXCLAMATION (yellow triangle
// with '!'), IDI_ASTERISK (blue disc with 'i'), IDI_QUESTION (green disc with
// '?'), IDI_APPLICATION (a blank window). Any other id gives an empty image.
IconImage StockIcon(UINT idi);
// The 16 colours the stock icons use.
const std::vector<Pixel>& VgaPalette();

}  // namespace drune::platform::look

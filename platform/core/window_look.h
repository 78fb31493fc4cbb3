// How a platform window looks as a display's window of its own: its title
// naming the program, and the module's icon as the display takes one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/icon.h"

namespace drune::platform {

// "Drune! – <text>" in UTF-8 (the text is Windows-1252), "Drune!" for none.
std::string WindowTitle(std::string_view text);
// The same in ISO 8859-1, for X11's WM_NAME: a hyphen for the dash, '?' for
// what that set lacks.
std::string Latin1WindowTitle(std::string_view text);

// The icon as ARGB pixels, rows top-down, its transparent pixels clear.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};
IconPixels IconArgb(const IconImage& icon);

}  // namespace drune::platform

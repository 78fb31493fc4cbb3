// An icon's picture: colours and a transparency mask.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/surface.h"

namespace drune::platform {

struct IconImage {
  Surface color;                   // the XOR picture
  std::vector<std::uint8_t> mask;  // one byte a pixel, rows top-down: 1 = transparent

  bool Transparent(int x, int y) const {
    const auto i = static_cast<std::size_t>(y) * static_cast<std::size_t>(color.Width()) +
                   static_cast<std::size_t>(x);
    return i < mask.size() && mask[i] != 0;
  }
};

}  // namespace drune::platform

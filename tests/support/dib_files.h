// Bitmap files built in code, for the tests of the decoders and of GDI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/surface.h"

namespace drune::platform::testing {

// Low byte first; v must already reach past at + 1, since nothing here grows it.
inline void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = static_cast<std::uint8_t>(x);
  v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}
inline void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

// A bitmap file holding `rows` (colour indexes, top row first), stored bottom-up
// (or top-down when `topDown`), with `palette` as its colour table.
inline std::vector<std::uint8_t> MakeDib(int bits, const std::vector<Pixel>& palette,
                                         const std::vector<std::vector<int>>& rows,
                                         bool topDown = false) {
  const int h = static_cast<int>(rows.size());
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // it.
  const int w = static_cast<int>(rows[0].size());
  // Each stored row is padded to a multiple of 4 bytes: 9 pixels of 4 bits are 36 bits, (36 + 31)
  // / 32 = 2, so 8 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(((w * bits + 31) / 32) * 4);
  const std::size_t offset = 14 + 40 + palette.size() * 4;
  std::vector<std::uint8_t> f(offset + rowBytes * h, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<std::uint32_t>(f.size()));
  Put32(f, 10, static_cast<std::uint32_t>(offset));
  Put32(f, 14, 40);
  Put32(f, 18, static_cast<std::uint32_t>(w));
  // A negative height is how the format marks rows stored top-down.
  Put32(f, 22, static_cast<std::uint32_t>(topDown ? -h : h));
  Put16(f, 26, 1);
  Put16(f, 28, static_cast<std::uint32_t>(bits));
  Put32(f, 46, static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // The low byte of a Pixel goes first, in the blue place; the fourth byte of the entry stays 0.
    f[54 + i * 4] = static_cast<std::uint8_t>(palette[i]);
    f[54 + i * 4 + 1] = static_cast<std::uint8_t>(palette[i] >> 8);
    f[54 + i * 4 + 2] = static_cast<std::uint8_t>(palette[i] >> 16);
  }
  for (int y = 0; y < h; ++y) {
    std::size_t row = offset + rowBytes * static_cast<std::size_t>(topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      std::size_t bit = static_cast<std::size_t>(x * bits);
      // The leftmost pixel takes the highest bits: with 4 bits, x = 1 gives bit 4 and shift 0, the
      // low half of byte 0. An index too big for its bits would spill into its neighbour.
      f[row + bit / 8] |= static_cast<std::uint8_t>(rows[y][x] << (8 - bits - bit % 8));
    }
  }
  return f;
}

}  // namespace drune::platform::testing

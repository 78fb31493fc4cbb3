// StretchBlt's kernel: a source rectangle scaled onto a destination one.
// Where it shrinks, the source pixels that fall on one destination pixel are
// combined (AND for BLACKONWHITE, OR for WHITEONBLACK, the first for
// COLORONCOLOR); where it grows, pixels repeat.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/column_pairs.h"
#include "gfx/geometry.h"
#include "gfx/painter.h"
#include "gfx/surface.h"

namespace drune::platform::gdi {

// Pixels to read: rows `stride` apart, readable inside `bounds`.
struct SourceRows {
  const Pixel* pixels = nullptr;
  int stride = 0;
  Rect bounds;
};

class Stretcher {
 public:
  // `to` and `from` are in target and source pixels; extents are positive.
  void Stretch(Painter& dst, const Rect& to, const SourceRows& src, const Rect& from,
               std::int16_t mode);

 private:
  // Scratch storage reused by every call, so a stretch does not allocate.
  std::vector<int> colFirst_;
  std::vector<int> colLast_;
  std::vector<Pixel> rowCombined_;
  std::vector<Pixel> rowOut_;
  ColumnPairs pairs_;
};

}  // namespace drune::platform::gdi

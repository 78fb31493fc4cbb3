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
  // What the columns' plan depends on: the destination columns drawn, the
  // two widths, the source's left and its readable columns, the mode's kind.
  struct ColumnKey {
    int i0, i1, dw, sw, sx0, lo, hi;
    bool takeFirst;
    bool operator==(const ColumnKey&) const = default;
  };
  // Plans the columns unless the last call planned the same (the saver
  // squeezes the logo into the same tile every tick); false when none is drawn.
  bool PlanColumns(const ColumnKey& key);

  // The plan, and scratch storage reused by every call, so a stretch does
  // not allocate.
  bool planned_ = false;
  ColumnKey key_{};
  int v0_ = 0, v1_ = 0;               // destination columns drawn
  int srcLeft_ = 0, srcRight_ = 0;    // the source columns they read
  int span_ = 1;                      // the longest span
  bool pairs_ = false;                // the column pairs below hold them
  std::vector<int> colFirst_;
  std::vector<int> colLast_;
  std::vector<Pixel> rowCombined_;
  std::vector<Pixel> rowOut_;
  ColumnPairs columnPairs_;
};

}  // namespace drune::platform::gdi

// The column half of a shrinking stretch, done as two reads a column. A
// destination column combines the source pixels first..last of a row; with
// AND and OR a pixel taken twice changes nothing, so when every span is
// between w and 2w long (w a power of two) a column is level_w[first] combined
// with level_w[last - w + 1], where level_w[x] combines the w pixels from x.
// The levels are built a whole row at a time, and the pairs of reads are
// gathered sixteen columns at a time with AVX-512 permutes where the
// processor has them (a plain loop elsewhere): the same pixels either way.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/surface.h"

namespace drune::platform::gdi {

class ColumnPairs {
 public:
  // Plans the columns: `first[i]`..`last[i]` of a row `width` pixels wide,
  // spans nondecreasing in position. `takeFirst`: each column is its first
  // pixel alone (COLORONCOLOR). False when the spans are too uneven for pairs.
  bool Plan(const int* first, const int* last, int columns, int width, bool takeFirst);

  // The planned columns of `line` (`width` pixels; read only inside them)
  // combined with AND (or OR) into `out`.
  void Combine(const Pixel* line, bool useOr, Pixel* out);

 public:
  struct Block {
    int out;    // first column
    int count;  // up to 16
    int base;   // the source pixel its reads are relative to
    bool wide;  // gathered with permutes: base + 32 lies inside the level
  };

 private:
  int width_ = 0;
  int levels_ = 0;  // w = 1 << levels_
  std::vector<int> firstRead_, secondRead_;
  std::vector<Block> blocks_;
  std::size_t wholeWide_ = 0;        // the leading blocks that are wide and stored whole
  std::vector<std::int32_t> index_;  // 32 a block: the first reads, then the second, from base
  std::vector<Pixel> level_[2];      // the levels built so far
};

}  // namespace drune::platform::gdi

#include "gdi/stretch.h"

#include <algorithm>

#include "drune/win16.h"
#include "gfx/rows.h"

namespace drune::platform::gdi {

namespace {

// First and one-past-last source index that land on destination index i
// when `src` items map onto `dst` items, for i = start, start + 1, ...: where
// it shrinks, every source item whose scaled position falls on i, from
// ceil(i * src / dst) up to ceil((i + 1) * src / dst); where it grows, the one
// floor(i * src / dst) repeats. Walked with a remainder, not a division an index.
class SpanWalk {
 public:
  SpanWalk(std::int64_t start, std::int64_t dst, std::int64_t src)
      : shrinks_(src > dst), dst_(dst), whole_(src / dst), part_(src % dst) {
    const std::int64_t n = start * src + (shrinks_ ? dst - 1 : 0);
    q_ = n / dst;
    r_ = n % dst;
  }
  // The current index's span, moved by `offset` and cut to lo..hi (false when
  // nothing of it is left); then on to the next index.
  bool Next(int offset, int lo, int hi, int& first, int& end) {
    first = static_cast<int>(q_);
    q_ += whole_;
    r_ += part_;
    if (r_ >= dst_) {
      r_ -= dst_;
      ++q_;
    }
    end = shrinks_ ? static_cast<int>(q_) : first + 1;
    first = std::max(first + offset, lo);
    end = std::min(end + offset, hi);
    return first < end;
  }

 private:
  bool shrinks_;
  std::int64_t dst_, whole_, part_;
  std::int64_t q_ = 0, r_ = 0;  // floor and remainder of (i * src + (dst - 1 or 0)) / dst
};

struct And {
  static Pixel Op(Pixel a, Pixel b) { return a & b; }
};
struct Or {
  static Pixel Op(Pixel a, Pixel b) { return a | b; }
};

// out[i] = the combination of line[first[i]] .. line[last[i]]. Spans are at
// most `span` long; AND and OR do not mind a pixel taken twice, so every
// column takes exactly `span` reads, clamped to its last: no branches, and
// for the usual short spans a fixed count the compiler unrolls.
template <typename Combine, int Span>
void CombineFixed(const Pixel* line, const int* first, const int* last, int n, Pixel* out) {
  for (int i = 0; i < n; ++i) {
    Pixel v = line[first[i]];
    for (int k = 1; k < Span; ++k) v = Combine::Op(v, line[std::min(first[i] + k, last[i])]);
    out[i] = v;
  }
}

template <typename Combine>
void CombineColumns(const Pixel* line, const int* first, const int* last, int n, int span,
                    Pixel* out) {
  switch (span) {
    case 1: return CombineFixed<Combine, 1>(line, first, last, n, out);
    case 2: return CombineFixed<Combine, 2>(line, first, last, n, out);
    case 3: return CombineFixed<Combine, 3>(line, first, last, n, out);
    case 4: return CombineFixed<Combine, 4>(line, first, last, n, out);
    case 5: return CombineFixed<Combine, 5>(line, first, last, n, out);
    case 6: return CombineFixed<Combine, 6>(line, first, last, n, out);
    case 7: return CombineFixed<Combine, 7>(line, first, last, n, out);
    case 8: return CombineFixed<Combine, 8>(line, first, last, n, out);
    default:
      for (int i = 0; i < n; ++i) {
        Pixel v = line[first[i]];
        for (int k = first[i] + 1; k <= last[i]; ++k) v = Combine::Op(v, line[k]);
        out[i] = v;
      }
  }
}

}  // namespace

bool Stretcher::PlanColumns(const ColumnKey& key) {
  if (planned_ && key == key_) return v1_ > v0_;
  planned_ = true;
  key_ = key;
  const int i0 = key.i0, i1 = key.i1;
  // Destination columns inside the destination's bounds, each with its source
  // columns cut to the source; those with none left are not drawn.
  colFirst_.resize(static_cast<std::size_t>(i1 - i0));
  colLast_.resize(static_cast<std::size_t>(i1 - i0));
  int v0 = i1, v1 = i0;
  SpanWalk columns(i0, key.dw, key.sw);
  for (int i = i0; i < i1; ++i) {
    int a, b;
    if (!columns.Next(key.sx0, key.lo, key.hi, a, b)) continue;
    colFirst_[i - i0] = a;
    colLast_[i - i0] = b - 1;
    v0 = std::min(v0, i);
    v1 = std::max(v1, i + 1);
  }
  v0_ = v0;
  v1_ = v1;
  if (v1 <= v0) return false;
  srcLeft_ = colFirst_[v0 - i0];
  srcRight_ = colLast_[v1 - 1 - i0] + 1;
  // From here on: the valid columns only, relative to the first source column.
  span_ = 1;
  for (int i = v0; i < v1; ++i) {
    colFirst_[i - v0] = colFirst_[i - i0] - srcLeft_;
    colLast_[i - v0] = colLast_[i - i0] - srcLeft_;
    span_ = std::max(span_, colLast_[i - v0] - colFirst_[i - v0] + 1);
  }
  rowCombined_.resize(static_cast<std::size_t>(srcRight_ - srcLeft_));
  rowOut_.resize(static_cast<std::size_t>(v1 - v0));
  pairs_ = columnPairs_.Plan(colFirst_.data(), colLast_.data(), v1 - v0, srcRight_ - srcLeft_,
                             key.takeFirst);
  return true;
}

void Stretcher::Stretch(Painter& dst, const Rect& to, const SourceRows& src, const Rect& from,
                        std::int16_t mode) {
  const int dw = to.Width(), dh = to.Height(), sw = from.Width(), sh = from.Height();
  const int x0 = to.left, y0 = to.top, sx0 = from.left, sy0 = from.top;
  const Rect bounds = dst.target().Bounds();

  const int i0 = std::max(0, bounds.left - x0);
  const int i1 = std::min(dw, bounds.right - x0);
  if (i1 <= i0) return;
  if (!PlanColumns({i0, i1, dw, sw, sx0, src.bounds.left, src.bounds.right, mode == COLORONCOLOR}))
    return;
  const int v0 = v0_, v1 = v1_, srcLeft = srcLeft_, span = span_;
  const bool pairs = pairs_;
  const int outLeft = x0 + v0;
  const rows::Kernels& kernels = rows::Best();

  const PixelRows& target = dst.target();
  const int j0 = std::max(0, bounds.top - y0);
  const int j1 = std::min(dh, bounds.bottom - y0);
  int cachedFirst = -1, cachedEnd = -1;
  int drawnTop = 0, drawnBottom = 0;
  // Where nothing is clipped away, rows are combined straight into the target
  // and a repeated row is copied from the one above.
  const int cols = v1 - v0;
  const bool direct = !dst.stream() && j0 < j1 &&
                      dst.clip().Covers({outLeft, y0 + j0, x0 + v1, y0 + j1});
  const Pixel* made = nullptr;
  SpanWalk lines(j0, dh, sh);
  for (int j = j0; j < j1; ++j) {
    int a, b;
    if (!lines.Next(sy0, src.bounds.top, src.bounds.bottom, a, b)) continue;
    const int y = y0 + j;
    Pixel* out = direct ? target.Row(y) + outLeft : rowOut_.data();
    if (a != cachedFirst || b != cachedEnd) {
      // Combine the source rows that fall on this row, then the columns.
      cachedFirst = a;
      cachedEnd = b;
      const Pixel* first = src.pixels + static_cast<std::ptrdiff_t>(a) * src.stride + srcLeft;
      const Pixel* line = first;
      const std::size_t n = rowCombined_.size();
      if (b - a > 1 && mode != COLORONCOLOR) {
        kernels.combineRows(rowCombined_.data(), first, src.stride, b - a, static_cast<int>(n),
                            mode == WHITEONBLACK);
        line = rowCombined_.data();
      }
      // COLORONCOLOR always has its pairs (each column its first pixel); the
      // others fall back to whole spans where these are too uneven for pairs.
      if (pairs) {
        columnPairs_.Combine(line, mode == WHITEONBLACK, out);
      } else if (mode == WHITEONBLACK) {
        CombineColumns<Or>(line, colFirst_.data(), colLast_.data(), cols, span, out);
      } else {
        CombineColumns<And>(line, colFirst_.data(), colLast_.data(), cols, span, out);
      }
      made = out;
    } else if (direct) {
      rows::Copy(out, made, cols, false);
    }
    if (drawnBottom == drawnTop) drawnTop = y;
    drawnBottom = y + 1;
    if (!direct) {
      dst.ForEachPiece({outLeft, y, x0 + v1, y + 1}, [&](const Rect& piece) {
        rows::Copy(target.Row(y) + piece.left, rowOut_.data() + (piece.left - outLeft),
                   piece.Width(), dst.stream());
      });
    }
  }
  dst.ForEachPiece({outLeft, drawnTop, x0 + v1, drawnBottom},
                   [&](const Rect& piece) { dst.Wrote(piece); });
}

}  // namespace drune::platform::gdi

/*
 * Set operations on a list of rectangles that must stay disjoint, since Covers sums overlap areas
 * and would count shared pixels twice. Subtract and Add keep it so by splitting rectangles around
 * one another through AppendOutside, building the result in a scratch list whose storage is
 * reused.
 */
#include "gfx/region.h"

namespace drune::platform {

namespace {

// The parts of `r` outside `cut`, appended to `out`.
void AppendOutside(Rect r, Rect cut, std::vector<Rect>& out) {
  // Both rectangles are taken by value because Add passes an element of the very vector that grows
  // here.
  const Rect i = r.Intersect(cut);
  if (i.Empty()) {
    out.push_back(r);
    return;
  }
  // Top and bottom bands take the full width, the sides only the rows between, so no pieces
  // overlap. Cutting {2,3,5,6} from {0,0,10,10} leaves areas 30, 40, 6 and 15, which is 100 less
  // 9.
  if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
  if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
  if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
  if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
}

}  // namespace

void Region::Set(const Rect& r) {
  rects_.clear();
  if (!r.Empty()) rects_.push_back(r);
}

Rect Region::Bounds() const {
  Rect b;
  for (const Rect& r : rects_) b = b.Union(r);
  return b;
}

bool Region::Contains(Point p) const {
  for (const Rect& r : rects_)
    if (r.Contains(p)) return true;
  return false;
}

bool Region::Covers(const Rect& r) const {
  if (r.Empty()) return true;
  // The rectangles are disjoint: r is covered when their overlaps fill its area.
  long long covered = 0;
  for (const Rect& have : rects_) {
    const Rect i = have.Intersect(r);
    if (!i.Empty()) covered += static_cast<long long>(i.Width()) * i.Height();
  }
  return covered == static_cast<long long>(r.Width()) * r.Height();
}

void Region::Subtract(const Rect& cut) {
  if (cut.Empty() || rects_.empty()) return;
  scratch_.clear();
  for (const Rect& r : rects_) AppendOutside(r, cut, scratch_);
  rects_.swap(scratch_);
}

void Region::Intersect(const Rect& area) {
  std::size_t kept = 0;
  for (const Rect& r : rects_) {
    const Rect i = r.Intersect(area);
    // Compacts in place: kept never passes the rectangle being read, so nothing unread is
    // overwritten.
    if (!i.Empty()) rects_[kept++] = i;
  }
  rects_.resize(kept);
}

void Region::Add(const Rect& r) {
  if (Covers(r)) return;  // also an empty one
  // The new rectangle less every one already held, piece by piece.
  scratch_.clear();
  scratch_.push_back(r);
  std::vector<Rect>& pieces = scratch_;
  for (std::size_t i = 0; i < rects_.size() && !pieces.empty(); ++i) {
    const Rect have = rects_[i];
    const std::size_t n = pieces.size();
    for (std::size_t k = 0; k < n; ++k) AppendOutside(pieces[k], have, pieces);
    // Drops the n pieces just split; their remains, appended behind them, meet the next held
    // rectangle.
    pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(n));
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Cap(std::size_t most) {
  if (rects_.size() > most) Set(Bounds());
}

void Region::Offset(int dx, int dy) {
  for (Rect& r : rects_) r = r.Offset(dx, dy);
}

}  // namespace drune::platform

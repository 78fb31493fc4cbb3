// A region: a set of disjoint rectangles. Visible parts of windows, clipping
// and the changed parts of the screen are all regions.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "gfx/geometry.h"

namespace drune::platform {

class Region {
 public:
  Region() = default;
  explicit Region(const Rect& r) { Set(r); }
  Region(const Region& other) : rects_(other.rects_) {}
  Region& operator=(const Region& other) {
    rects_.assign(other.rects_.begin(), other.rects_.end());  // keeps the storage
    return *this;
  }
  Region(Region&&) noexcept = default;
  Region& operator=(Region&&) noexcept = default;

  // Storage is kept, so a region that is set again and again stops allocating.
  void Clear() { rects_.clear(); }
  void Set(const Rect& r);

  bool Empty() const { return rects_.empty(); }
  std::size_t Count() const { return rects_.size(); }
  Rect Bounds() const;
  bool Contains(Point p) const;
  // Covers every pixel of `r`.
  bool Covers(const Rect& r) const;
  std::span<const Rect> Rects() const { return rects_; }

  void Subtract(const Rect& r);
  void Intersect(const Rect& r);
  // Adds the parts of `r` not yet covered.
  void Add(const Rect& r);
  // More than `most` rectangles become one, their bounds: a region that
  // collects changes stays short at the price of some area.
  void Cap(std::size_t most);
  void Offset(int dx, int dy);

  template <typename F>
  void ForEach(F&& f) const {
    for (const Rect& r : rects_) f(r);
  }
  // f(piece) for each non-empty intersection of `area` with the region.
  template <typename F>
  void ForEachIntersected(const Rect& area, F&& f) const {
    for (const Rect& r : rects_) {
      const Rect piece = r.Intersect(area);
      if (!piece.Empty()) f(piece);
    }
  }

 private:
  std::vector<Rect> rects_;
  std::vector<Rect> scratch_;
};

}  // namespace drune::platform

// What the real-display tests look for in a shot: the tiles' edge, pixels that
// differ from another drawing, where a colour lies and how many pixels have it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "support/xvfb.h"

namespace drune::testing {

// Pixels left..right by top..bottom (half open).
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

inline Area Whole(const Image& image) { return {0, 0, image.width, image.height}; }

// The smallest even edge from 70 to 250 with which `a` of the image repeats
// itself across and down; 0 when there is none.
inline int TilePeriod(const Image& image, const Area& a) {
  for (int p = 70; p <= 250; p += 2) {
    bool periodic = true;
    for (int y = a.top; y < a.bottom && periodic; ++y)
      for (int x = a.left; x < a.right && periodic; ++x) {
        const std::uint32_t v = image.At(x, y);
        if (x + p < a.right && image.At(x + p, y) != v) periodic = false;
        if (y + p < a.bottom && image.At(x, y + p) != v) periodic = false;
      }
    if (periodic) return p;
  }
  return 0;
}

// How many pixels of `r` differ between the two images.
inline int Differences(const Image& a, const Image& b, const Area& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// The bounding box of a colour in a shot; right 0 when it is not there.
inline Area Box(const Image& s, std::uint32_t colour) {
  Area a{s.width, s.height, 0, 0};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.At(x, y) == colour)
        a = {std::min(a.left, x), std::min(a.top, y), std::max(a.right, x + 1),
             std::max(a.bottom, y + 1)};
  return a;
}

// How many pixels of `r` have this colour.
inline int Count(const Image& image, const Area& r, std::uint32_t colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += image.At(x, y) == colour;
  return n;
}

}  // namespace drune::testing

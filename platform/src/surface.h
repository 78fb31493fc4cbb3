// Pixel surfaces and rectangles shared by every part of the platform.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace drune::platform {

// Supplies the geometry and pixel storage that drawing code works on: a rectangle is clipped
// against a surface's bounds, and the result selects spans of rows in one contiguous vector.
// Rectangle operations do not normalise, so an inverted result simply counts as empty. The methods
// that return pointers or read a pixel do no range checks and leave that to the caller, while Fill
// clips by itself.
struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Half-open rectangle: [left, right) x [top, bottom).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  // Disjoint inputs give an inverted rectangle, not a zeroed one: [0, 10) and [20, 30) yield left
  // 20 and right 10. Test Empty() before relying on Width(), which is -10 here.
  Rect Intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// 0x00RRGGBB.
using Pixel = std::uint32_t;
constexpr Pixel MakePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (Pixel{r} << 16) | (Pixel{g} << 8) | Pixel{b};
}

// A 32-bit XRGB image, rows top-down, no padding.
class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, Pixel fill = 0)
      : width_(width), height_(height),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  Pixel* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const Pixel* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  Pixel At(int x, int y) const { return Row(y)[x]; }
  Pixel* Data() { return pixels_.data(); }
  const Pixel* Data() const { return pixels_.data(); }
  std::size_t Bytes() const { return pixels_.size() * sizeof(Pixel); }

  // Reuses the storage when the size shrinks or stays.
  void Resize(int width, int height, Pixel fill = 0) {
    // Pointers taken earlier from Row() or Data() may dangle after this, and no old pixel
    // survives, since assign overwrites them all.
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
  }
  void Fill(const Rect& r, Pixel p) {
    // Clipping first keeps the row arithmetic inside the vector, so the rectangle may hang over
    // any edge.
    Rect c = r.Intersect(Bounds());
    if (c.Empty()) return;
    for (int y = c.top; y < c.bottom; ++y) std::fill(Row(y) + c.left, Row(y) + c.right, p);
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

}  // namespace drune::platform

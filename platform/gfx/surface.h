// 32-bit XRGB pixels: a view that draws into any rows, and the image that owns them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/geometry.h"

namespace drune::platform {

// 0x00RRGGBB.
using Pixel = std::uint32_t;
constexpr Pixel MakePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (Pixel{r} << 16) | (Pixel{g} << 8) | Pixel{b};
}

// Rows top-down, `stride` pixels apart; it owns nothing.
struct PixelRows {
  Pixel* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;

  Pixel* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
  Rect Bounds() const { return {0, 0, width, height}; }
};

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
  PixelRows Rows() { return {pixels_.data(), width_, height_, width_}; }

  // Reuses the storage when the size shrinks or stays.
  void Resize(int width, int height, Pixel fill = 0) {
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
  }
  void Fill(const Rect& r, Pixel p) {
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

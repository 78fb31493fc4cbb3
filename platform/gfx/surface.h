// 32-bit XRGB pixels: a view that draws into any rows, and the image that owns them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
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

// Storage that starts on a cache line, so that rows of a width of whole lines
// start on one too and wide stores never split a line.
template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  LineAligned() = default;
  template <class U>
  LineAligned(const LineAligned<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlign); }
  friend bool operator==(const LineAligned&, const LineAligned&) { return true; }
};

// A 32-bit XRGB image, rows top-down, no padding. It owns its pixels, except
// one made Over() memory someone else owns (a display's framebuffer): that one
// draws into it in place; a copy of it owns its pixels again.
class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, Pixel fill = 0)
      : width_(width), height_(height),
        own_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill),
        data_(own_.data()) {}
  // `pixels` hold width x height pixels, rows `width` apart, and outlive the surface.
  static Surface Over(Pixel* pixels, int width, int height) {
    Surface s;
    s.width_ = width;
    s.height_ = height;
    s.data_ = pixels;
    return s;
  }
  Surface(const Surface& other)
      : width_(other.width_), height_(other.height_),
        own_(other.data_, other.data_ + other.Count()), data_(own_.data()) {}
  Surface& operator=(const Surface& other) {
    if (this != &other) *this = Surface(other);
    return *this;
  }
  Surface(Surface&& other) noexcept
      : width_(other.width_), height_(other.height_), own_(std::move(other.own_)),
        data_(other.data_) {
    other.Forget();
  }
  Surface& operator=(Surface&& other) noexcept {
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    own_ = std::move(other.own_);
    data_ = other.data_;
    other.Forget();
    return *this;
  }
  ~Surface() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  Pixel* Row(int y) { return data_ + static_cast<std::size_t>(y) * width_; }
  const Pixel* Row(int y) const { return data_ + static_cast<std::size_t>(y) * width_; }
  Pixel At(int x, int y) const { return Row(y)[x]; }
  Pixel* Data() { return data_; }
  const Pixel* Data() const { return data_; }
  std::size_t Bytes() const { return Count() * sizeof(Pixel); }
  PixelRows Rows() { return {data_, width_, height_, width_}; }

  // Reuses the storage when the size shrinks or stays; a surface over
  // borrowed memory gets storage of its own.
  void Resize(int width, int height, Pixel fill = 0) {
    width_ = width;
    height_ = height;
    own_.assign(Count(), fill);
    data_ = own_.data();
  }
  void Fill(const Rect& r, Pixel p) {
    Rect c = r.Intersect(Bounds());
    if (c.Empty()) return;
    for (int y = c.top; y < c.bottom; ++y) std::fill(Row(y) + c.left, Row(y) + c.right, p);
  }

 private:
  std::size_t Count() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }
  void Forget() {
    width_ = height_ = 0;
    own_.clear();
    data_ = nullptr;
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel, LineAligned<Pixel>> own_;
  Pixel* data_ = nullptr;
};

}  // namespace drune::platform

#include "core/screen.h"

#include <algorithm>

#include "gfx/rows.h"

namespace drune::platform {

namespace {

constexpr std::size_t kPendingCopies = 4096;
// More changed rectangles than this are presented as their bounds.
constexpr std::size_t kMaxDamageRects = 32;

}  // namespace

Screen::Screen(Backend& backend) : backend_(backend) {
  pending_.reserve(kPendingCopies);
  band_.reserve(kPendingCopies);
  Attach();
}

void Screen::Attach() {
  const int width = backend_.ScreenWidth(), height = backend_.ScreenHeight();
  const std::optional<PixelRows> fb = backend_.Framebuffer();
  if (fb && fb->pixels != nullptr && fb->width == width && fb->height == height &&
      fb->stride == width) {
    surface_ = Surface::Over(fb->pixels, width, height);
  } else {
    surface_ = Surface(width, height);
  }
}

void Screen::Resize(int width, int height) {
  Land();
  backend_.BeginDraw();
  backend_.Resize(width, height);
  Attach();
  damage_.Set(surface_.Bounds());
}

bool Screen::Streams() const { return surface_.Bytes() >= rows::kStreamBytes; }

Painter Screen::Paint(const Region& clip, Point origin) {
  Land();
  backend_.BeginDraw();
  return Painter(surface_.Rows(), clip, origin, this, Streams());
}

void Screen::QueueCopy(const Region& clip, const Rect& to, const Pixel* from, int fromStride) {
  const Rect bounded = to.Intersect(surface_.Bounds());
  clip.ForEachIntersected(bounded, [&](const Rect& r) {
    if (pending_.size() == pending_.capacity()) Land();
    pending_.push_back({surface_.Row(r.top) + r.left,
                        from + static_cast<std::ptrdiff_t>(r.top - to.top) * fromStride +
                            (r.left - to.left),
                        fromStride, r});
  });
}

void Screen::Land() {
  const std::size_t n = pending_.size();
  if (n == 0) return;
  backend_.BeginDraw();
  const bool stream = Streams();
  // Runs of copies over the same rows (a row of tiles) go out one screen row
  // at a time, left to right in the order they were made.
  for (std::size_t first = 0; first < n;) {
    const int top = pending_[first].r.top, bottom = pending_[first].r.bottom;
    std::size_t end = first;
    Rect changed = pending_[first].r;
    band_.clear();
    for (; end < n && pending_[end].r.top == top && pending_[end].r.bottom == bottom; ++end) {
      const PendingCopy& c = pending_[end];
      changed = changed.Union(c.r);
      band_.push_back({c.to, c.from, c.fromStride, c.r.Width()});
    }
    rows::CopyBand(band_.data(), band_.size(), bottom - top, surface_.Width(), stream);
    Damaged(changed);
    first = end;
  }
  rows::EndStream(stream);
  pending_.clear();
}

const Surface& Screen::Pixels() {
  Land();
  return surface_;
}

void Screen::Damaged(const Rect& r) {
  if (r.Empty() || damage_.Covers(r)) return;
  damage_.Add(r);
  if (damage_.Count() > kMaxDamageRects) damage_.Set(damage_.Bounds());
}

void Screen::Present() {
  Land();
  if (overlay_ != nullptr) overlay_->Paint(*this, damage_);
  if (damage_.Empty()) return;
  backend_.Present(surface_, damage_.Rects());
  damage_.Clear();
}

}  // namespace drune::platform

#include "core/screen.h"

#include <algorithm>

#include "gfx/rows.h"

namespace drune::platform {

namespace {

constexpr std::size_t kPendingCopies = 4096;
// More changed rectangles than this are presented as their bounds.
constexpr std::size_t kMaxDamageRects = 32;

// Whether `band` (rows top..bottom) is `above` moved down onto the rows just
// below it, no taller, its pieces side by side: it then gets the very pixels
// `above` got, which the screen holds now. A row of tiles repeats so.
bool RepeatsAbove(const std::vector<rows::Piece>& band, int top, int bottom,
                  const std::vector<rows::Piece>& above, int aboveTop, int aboveBottom,
                  int stride) {
  if (above.size() != band.size() || top != aboveBottom || bottom - top > aboveBottom - aboveTop)
    return false;
  const std::ptrdiff_t down = static_cast<std::ptrdiff_t>(top - aboveTop) * stride;
  for (std::size_t k = 0; k < band.size(); ++k) {
    const rows::Piece& p = band[k];
    const rows::Piece& q = above[k];
    if (p.from != q.from || p.fromStride != q.fromStride || p.width != q.width ||
        p.to != q.to + down)
      return false;
    if (k > 0 && p.to != band[k - 1].to + band[k - 1].width) return false;
  }
  return true;
}

}  // namespace

Screen::Screen(Backend& backend) : backend_(backend) {
  pending_.reserve(kPendingCopies);
  landing_.reserve(kPendingCopies);
  band_.reserve(kPendingCopies);
  above_.reserve(kPendingCopies);
  Attach();
}

void Screen::Attach() {
  const int width = backend_.ScreenWidth(), height = backend_.ScreenHeight();
  const std::optional<PixelRows> fb = backend_.Framebuffer();
  onFramebuffer_ = fb && fb->pixels != nullptr && fb->width == width && fb->height == height &&
                   fb->stride == width;
  surface_ = onFramebuffer_ ? Surface::Over(fb->pixels, width, height) : Surface(width, height);
}

void Screen::BeginDraw() {
  backend_.BeginDraw();
  if (!onFramebuffer_) return;
  const std::optional<PixelRows> fb = backend_.Framebuffer();
  if (fb && fb->pixels != surface_.Data()) surface_ = Surface::Over(fb->pixels, Width(), Height());
}

void Screen::Resize(int width, int height) {
  Land();
  BeginDraw();
  backend_.Resize(width, height);
  Attach();
  damage_.Set(surface_.Bounds());
}

bool Screen::Streams() const { return surface_.Bytes() >= rows::kStreamBytes; }

Painter Screen::Paint(const Region& clip, Point origin) {
  Land();
  BeginDraw();
  return Painter(surface_.Rows(), clip, origin, this, Streams());
}

void Screen::QueueCopy(const Region& clip, const Rect& to, const Pixel* from, int fromStride) {
  const Rect bounded = to.Intersect(surface_.Bounds());
  clip.ForEachIntersected(bounded, [&](const Rect& r) {
    if (pending_.size() == pending_.capacity()) Land();
    pending_.push_back({from + static_cast<std::ptrdiff_t>(r.top - to.top) * fromStride +
                            (r.left - to.left),
                        fromStride, r});
  });
}

void Screen::Land() {
  const std::size_t n = pending_.size();
  if (n == 0) return;
  landing_.clear();
  for (const PendingCopy& c : pending_) landing_.push_back(c.r);
  backend_.Overwrites(landing_);
  BeginDraw();
  const int stride = surface_.Width();
  above_.clear();
  int aboveTop = 0, aboveBottom = 0;
  // The first pixel of the run the one above repeats (itself, if it repeats
  // none): copies read from there, rows still in the cache.
  const Pixel* origin = nullptr;
  // Runs of copies over the same rows (a row of tiles) go out one screen row
  // at a time, left to right in the order they were made; a run that repeats
  // the one above is copied from the screen. Through the cache, not streamed
  // past it: a run may be the origin of the runs below, read back at once.
  for (std::size_t first = 0; first < n;) {
    const int top = pending_[first].r.top, bottom = pending_[first].r.bottom;
    std::size_t end = first;
    Rect changed = pending_[first].r;
    band_.clear();
    for (; end < n && pending_[end].r.top == top && pending_[end].r.bottom == bottom; ++end) {
      const PendingCopy& c = pending_[end];
      changed = changed.Union(c.r);
      band_.push_back({surface_.Row(c.r.top) + c.r.left, c.from, c.fromStride, c.r.Width()});
    }
    if (RepeatsAbove(band_, top, bottom, above_, aboveTop, aboveBottom, stride)) {
      rows::CopyRect(band_.front().to, stride, origin, stride, changed.Width(), bottom - top, false);
    } else {
      rows::CopyBand(band_.data(), band_.size(), bottom - top, stride, false);
      origin = band_.front().to;
    }
    Damaged(changed);
    band_.swap(above_);
    aboveTop = top;
    aboveBottom = bottom;
    first = end;
  }
  pending_.clear();
}

const Surface& Screen::Pixels() {
  Land();
  return surface_;
}

void Screen::Damaged(const Rect& r) {
  damage_.Add(r);
  damage_.Cap(kMaxDamageRects);
}

void Screen::Present() {
  Land();
  if (overlay_ != nullptr) overlay_->Paint(*this, damage_);
  if (damage_.Empty()) return;
  backend_.Present(surface_, damage_.Rects());
  damage_.Clear();
}

}  // namespace drune::platform

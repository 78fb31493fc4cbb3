#include "core/screen.h"

#include <algorithm>

#include "gfx/rows.h"

namespace drune::platform {

namespace {

constexpr std::size_t kPendingCopies = 4096;
// More changed rectangles than this are presented as their bounds.
constexpr std::size_t kMaxDamageRects = 32;

std::uint64_t Area(const Rect& r) {
  return static_cast<std::uint64_t>(r.Width()) * static_cast<std::uint64_t>(r.Height());
}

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
  runs_.reserve(kPendingCopies);
  landing_.reserve(kPendingCopies);
  band_.reserve(kPendingCopies);
  above_.reserve(kPendingCopies);
  Attach();
}

void Screen::Attach() {
  const int width = backend_.ScreenWidth(), height = backend_.ScreenHeight();
  const Rect all{0, 0, width, height};
  const std::optional<PixelRows> fb = backend_.Frames().BeginDraw({&all, 1});
  onFramebuffer_ = fb && fb->pixels != nullptr && fb->width == width && fb->height == height &&
                   fb->stride == width;
  surface_ = onFramebuffer_ ? Surface::Over(fb->pixels, width, height) : Surface(width, height);
}

void Screen::BeginDraw(std::span<const Rect> covered) {
  const std::optional<PixelRows> fb = backend_.Frames().BeginDraw(covered);
  if (onFramebuffer_ && fb && fb->pixels != surface_.Data())
    surface_ = Surface::Over(fb->pixels, Width(), Height());
}

void Screen::Resize(int width, int height) {
  Land();
  BeginDraw({});
  backend_.Resize(width, height);
  Attach();
  damage_.Set(surface_.Bounds());
}

bool Screen::Streams() const { return surface_.Bytes() >= rows::kStreamBytes; }

Painter Screen::Paint(const Region& clip, Point origin) {
  Land();
  BeginDraw({});
  return Painter(surface_.Rows(), clip, origin, this, Streams());
}

void Screen::Push(const PendingCopy& c) {
  if (pending_.size() == pending_.capacity()) {
    // Full: what is covered goes; when that frees too little, the rest lands.
    Compact();
    if (pending_.size() > pending_.capacity() / 4 * 3) Land();
  }
  pending_.push_back(c);
  if (c.source != nullptr) ++c.source->copies_;
}

void Screen::QueueCopy(const Region& clip, const Rect& to, const Pixel* from, int fromStride,
                       CopySource* source) {
  const Rect bounded = to.Intersect(surface_.Bounds());
  clip.ForEachIntersected(bounded, [&](const Rect& r) {
    Push({from + static_cast<std::ptrdiff_t>(r.top - to.top) * fromStride + (r.left - to.left),
          fromStride, 0, source, r});
  });
}

void Screen::QueueFill(const Region& clip, const Rect& r, Pixel color) {
  clip.ForEachIntersected(r.Intersect(surface_.Bounds()),
                          [&](const Rect& f) { Push({nullptr, 0, color, nullptr, f}); });
}

// Runs of the queue, in order. Copies make one while each piece continues its
// band to the right or starts the next band below at the run's left edge, the
// band above as wide as the first: whole bands cover the rectangle they span.
void Screen::FindRuns() {
  runs_.clear();
  const std::size_t n = pending_.size();
  for (std::size_t first = 0; first < n;) {
    const Rect& start = pending_[first].r;
    std::size_t end = first + 1;
    if (pending_[first].from == nullptr) {
      runs_.push_back({first, end, start});
      first = end;
      continue;
    }
    const int left = start.left, top = start.top;
    int right = 0, covered = top;  // rows top..covered lie under whole bands
    bool wide = false;             // right is known (the first band ended)
    Rect band = start;
    for (; end < n && pending_[end].from != nullptr; ++end) {
      const Rect& r = pending_[end].r;
      if (r.top == band.top && r.bottom == band.bottom && r.left == band.right &&
          (!wide || r.right <= right)) {
        band.right = r.right;
      } else if (r.top == band.bottom && r.left == left && (!wide || band.right == right)) {
        wide = true;
        right = band.right;
        covered = band.bottom;
        band = r;
      } else {
        break;
      }
    }
    if (!wide || band.right == right) {
      right = band.right;
      covered = band.bottom;
    }
    runs_.push_back({first, end, Rect{left, top, right, covered}});
    first = end;
  }
}

void Screen::Compact() {
  // Nothing queued since the last time: nothing new covers anything.
  if (pending_.size() == compacted_) return;
  compacted_ = pending_.size();
  if (pending_.size() < 2) return;
  FindRuns();
  if (runs_.size() < 2) return;
  // From the last run back: an entry inside a cover of a later run goes. The
  // largest few covers are enough: a tick covers the screen with one.
  constexpr std::size_t kCovers = 4;
  Rect covers[kCovers];
  std::size_t count = 0;
  bool dropped = false;
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
    for (std::size_t k = run->first; count > 0 && k < run->end; ++k) {
      Rect& r = pending_[k].r;
      for (std::size_t c = 0; c < count; ++c) {
        if (covers[c].Contains(r)) {
          r = Rect{};
          dropped = true;
          break;
        }
      }
    }
    if (run->cover.Empty()) continue;
    if (count < kCovers) {
      covers[count++] = run->cover;
    } else {
      Rect* smallest = std::min_element(
          covers, covers + kCovers, [](const Rect& a, const Rect& b) { return Area(a) < Area(b); });
      if (Area(*smallest) < Area(run->cover)) *smallest = run->cover;
    }
  }
  if (!dropped) return;
  std::size_t kept = 0;
  for (const PendingCopy& c : pending_) {
    if (c.r.Empty()) {
      if (c.source != nullptr) --c.source->copies_;
    } else {
      pending_[kept++] = c;
    }
  }
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(kept), pending_.end());
  compacted_ = kept;
}

void Screen::Land() {
  if (pending_.empty()) return;
  Compact();
  const std::size_t n = pending_.size();
  landing_.clear();
  for (const PendingCopy& c : pending_) landing_.push_back(c.r);
  BeginDraw(landing_);
  const int stride = surface_.Width();
  const bool stream = Streams();
  above_.clear();
  int aboveTop = 0, aboveBottom = 0;
  // The first pixel of the run the one above repeats (itself, if it repeats
  // none): copies read from there, rows still in the cache.
  const Pixel* origin = nullptr;
  // Runs of copies over the same rows (a row of tiles) go out one screen row
  // at a time, left to right in the order they were made, through the cache.
  // On a frame larger than the cache, a run that repeats the one above is
  // copied from the screen, from the run it repeats, and streamed past the
  // cache: one long copy of whole rows. On a smaller frame it is copied from
  // its sources like the others, as these (a tile, mostly) stay in the
  // nearer cache while the run on the screen has left it. A fill goes out on
  // its own, and the runs after it repeat nothing above it.
  for (std::size_t first = 0; first < n;) {
    const PendingCopy& fill = pending_[first];
    if (fill.from == nullptr) {
      rows::FillRect(surface_.Rows(), fill.r, fill.color, stream);
      rows::EndStream(stream);
      written_ += Area(fill.r);
      AddDamage(fill.r);
      above_.clear();
      ++first;
      continue;
    }
    const int top = pending_[first].r.top, bottom = pending_[first].r.bottom;
    std::size_t end = first;
    Rect changed = pending_[first].r;
    band_.clear();
    std::uint64_t width = 0;
    for (; end < n && pending_[end].from != nullptr && pending_[end].r.top == top &&
           pending_[end].r.bottom == bottom;
         ++end) {
      const PendingCopy& c = pending_[end];
      changed = changed.Union(c.r);
      width += static_cast<std::uint64_t>(c.r.Width());
      band_.push_back({surface_.Row(c.r.top) + c.r.left, c.from, c.fromStride, c.r.Width()});
    }
    if (stream && RepeatsAbove(band_, top, bottom, above_, aboveTop, aboveBottom, stride)) {
      rows::CopyRect(band_.front().to, stride, origin, stride, changed.Width(), bottom - top,
                     stream);
    } else {
      rows::CopyBand(band_.data(), band_.size(), bottom - top, stride, false);
      origin = band_.front().to;
    }
    written_ += width * static_cast<std::uint64_t>(bottom - top);
    AddDamage(changed);
    band_.swap(above_);
    aboveTop = top;
    aboveBottom = bottom;
    first = end;
  }
  rows::EndStream(stream);
  for (const PendingCopy& c : pending_)
    if (c.source != nullptr) --c.source->copies_;
  pending_.clear();
  compacted_ = 0;
}

const Surface& Screen::Pixels() {
  Land();
  return surface_;
}

void Screen::Damaged(const Rect& r) {
  written_ += Area(r);
  AddDamage(r);
}

void Screen::AddDamage(const Rect& r) {
  damage_.Add(r);
  damage_.Cap(kMaxDamageRects);
}

void Screen::Present() {
  if (!Changed() && overlay_ == nullptr) return;
  // Not shown now: kept for the next present, the queue rid of what is covered.
  FrameTarget& frames = backend_.Frames();
  if (!frames.PresentDue()) {
    Compact();
    return;
  }
  Land();
  if (overlay_ != nullptr) overlay_->Paint(*this, damage_);
  if (damage_.Empty()) return;
  frames.Present(surface_, damage_.Rects());
  damage_.Clear();
}

}  // namespace drune::platform

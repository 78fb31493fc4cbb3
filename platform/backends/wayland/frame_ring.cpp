/*
 * Tracks which frames a reader holds and what each one lacks. Shown adds the changes to every
 * frame but the current one, and MoveToFree copies them over when it picks another, so the current
 * frame's own `stale` stays empty.
 */
#include "backends/wayland/frame_ring.h"

#include "gfx/rows.h"

namespace drune::platform {

FrameRing::FrameRing(Pixel* base, std::size_t stride, int width, int height, std::size_t count,
                     std::size_t pieces)
    : base_(base), stride_(stride), width_(width), height_(height), frames_(count) {
  for (Frame& f : frames_) f.held.assign(pieces, false);
}

PixelRows FrameRing::Rows() const { return {FrameAt(current_), width_, height_, width_}; }

void FrameRing::Hold(std::size_t frame, std::size_t piece) {
  Frame& f = frames_[frame];
  // Holding a piece twice counts once, so heldCount always equals the number of set flags and one
  // Release undoes it.
  if (f.held[piece]) return;
  f.held[piece] = true;
  ++f.heldCount;
}

void FrameRing::Release(std::size_t frame, std::size_t piece) {
  Frame& f = frames_[frame];
  if (!f.held[piece]) return;
  f.held[piece] = false;
  --f.heldCount;
}

void FrameRing::Shown(std::span<const Rect> changed) {
  for (std::size_t k = 0; k < frames_.size(); ++k) {
    if (k == current_) continue;
    for (const Rect& r : changed) frames_[k].stale.Add(r);
    frames_[k].stale.Cap(32);
  }
}

bool FrameRing::Writable() const { return frames_[current_].heldCount == 0; }

bool FrameRing::MoveToFree(std::span<const Rect> overwritten) {
  // The frame count stands for "none found"; the lowest free index wins.
  std::size_t to = frames_.size();
  for (std::size_t k = 0; k < frames_.size() && to == frames_.size(); ++k)
    if (k != current_ && frames_[k].heldCount == 0) to = k;
  if (to == frames_.size()) return false;

  // Carry forward the current frame's rectangles that the free one lacks,
  // but for those the coming write covers.
  carry_ = frames_[to].stale;
  frames_[to].stale.Clear();
  for (const Rect& r : overwritten) {
    if (carry_.Empty()) break;
    carry_.Subtract(r);
  }
  // Both pointers are taken before current_ changes, since the copy runs from the old frame to the
  // new.
  const Pixel* from = FrameAt(current_);
  Pixel* into = FrameAt(to);
  for (const Rect& r : carry_.Rects()) {
    // With a width of 1920, left 10 and top 2 start at pixel 3850.
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r.top) * width_ + r.left;
    rows::CopyRect(into + at, width_, from + at, width_, r.Width(), r.Height(), false);
  }
  current_ = to;
  ++moves_;
  return true;
}

}  // namespace drune::platform

// Several frames of one screen in memory that a reader (a compositor) may
// still be reading: the bookkeeping of shm_frames.h, with no Wayland in it.
//
// A frame is held while any of its pieces is (from the piece's attach to its
// release), and a held frame is never written. The screen is drawn into the
// current frame; when that one is held at the next write, the screen moves to
// a free frame, which first takes from the current one what changed since it
// was current, less what the coming write covers whole (a tick that tiles the
// whole screen brings nothing along).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/region.h"
#include "gfx/surface.h"

namespace drune::platform {

class FrameRing {
 public:
  // `count` frames of `width` x `height` pixels, `stride` pixels apart from
  // one frame to the next, from `base`; each in `pieces` parts held alone.
  FrameRing(Pixel* base, std::size_t stride, int width, int height, std::size_t count,
            std::size_t pieces);

  std::size_t Current() const { return current_; }
  PixelRows Rows() const;

  // The reader holds piece `piece` of frame `frame` / lets it go (again: nothing).
  void Hold(std::size_t frame, std::size_t piece);
  void Release(std::size_t frame, std::size_t piece);

  // The current frame was shown with `changed` new in it: every other frame
  // lacks those rectangles now.
  void Shown(std::span<const Rect> changed);
  // Whether the current frame may be written: no piece of it is held.
  bool Writable() const;
  // Makes a free frame the current one, carrying forward what it lacks
  // outside `overwritten`; false when every frame is held.
  bool MoveToFree(std::span<const Rect> overwritten = {});
  // How many times the screen moved (a measure of the reader's holding).
  std::uint64_t Moves() const { return moves_; }

 private:
  struct Frame {
    std::vector<bool> held;  // a piece's
    std::size_t heldCount = 0;
    Region stale;  // changed in other frames since this one was current
  };
  Pixel* FrameAt(std::size_t k) const { return base_ + k * stride_; }

  Pixel* base_;
  std::size_t stride_;
  int width_;
  int height_;
  std::vector<Frame> frames_;
  std::size_t current_ = 0;
  std::uint64_t moves_ = 0;
  Region carry_;  // reused by MoveToFree
};

}  // namespace drune::platform

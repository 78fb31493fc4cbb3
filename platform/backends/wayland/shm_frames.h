// The screen's frames in shared memory the compositor reads (wl_shm), so the
// platform draws straight into what is shown and a present copies nothing.
//
// A compositor may read a buffer from its attach until it releases it (a
// software renderer holds it until the next one replaces it), and a buffer it
// holds is never written. So there are several frames of the whole screen in
// one pool, each with a wl_buffer per output over its part (the frame's rows
// are the screen's, so an output's buffer starts at its origin in them). The
// screen is drawn into the current frame; when that one is held at the next
// write, the screen moves to a free frame, and what changed since that one
// was current is carried forward first, except what the write will cover
// anyway (a tick that tiles the whole screen carries nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backends/wayland/frame_ring.h"
#include "backends/wayland/shm_memory.h"
#include "gfx/geometry.h"
#include "gfx/surface.h"

struct wl_buffer;
struct wl_shm;

namespace drune::platform {
class WaylandConnection;
}

namespace drune::platform {

class ShmFrames {
 public:
  // Frames of width x height pixels, with a buffer over each of `pieces`
  // (rectangles inside the frame). Null and a one-line reason when the
  // shared memory cannot be had.
  static std::unique_ptr<ShmFrames> Create(wl_shm* shm, int width, int height,
                                           std::span<const Rect> pieces, std::string& error);
  ~ShmFrames();
  ShmFrames(const ShmFrames&) = delete;
  ShmFrames& operator=(const ShmFrames&) = delete;

  // The current frame.
  PixelRows Rows() const;
  // The current frame's buffer over piece `i`; the compositor holds it from
  // this call until it releases it.
  wl_buffer* Attach(std::size_t i);
  // As FrameRing's (frame_ring.h).
  void Shown(std::span<const Rect> changed);
  bool Writable() const;
  bool MoveToFree(std::span<const Rect> overwritten = {});
  std::uint64_t Moves() const;
  // Makes the current frame writable, moving to a free one (less what
  // `covered` brings) when it is held: normally one is free at once; when
  // every one is held, the releases are read from `connection` until one
  // comes (or the connection is gone, and nobody reads).
  void MakeWritable(WaylandConnection& connection, std::span<const Rect> covered);

 private:
  struct BufferRecord;
  ShmFrames() = default;
  static void Released(void* data, wl_buffer* buffer);

  std::unique_ptr<ShmMemory> memory_;  // every frame
  std::unique_ptr<FrameRing> ring_;
  std::vector<BufferRecord> buffers_;  // frame by frame, a piece each
  std::size_t pieces_ = 0;
};

}  // namespace drune::platform

/*
 * Cuts one block of shared memory into three whole-screen frames and makes a wl_buffer for each
 * piece of each frame. FrameRing tracks which frame is current and which pieces are held: Attach
 * marks a piece held, and Released gives it back when the compositor lets go. A caller uses
 * MakeWritable before writing, which moves to another frame if the current one is held and waits
 * on the connection if none is free.
 */
#include "backends/wayland/shm_frames.h"

#include <unistd.h>
#include <wayland-client.h>

#include <climits>

#include "backends/wayland/connection.h"

namespace drune::platform {

namespace {

// Three frames: one shown, one the compositor has not let go of yet, one to draw.
constexpr std::size_t kFrames = 3;

}  // namespace

struct ShmFrames::BufferRecord {
  ShmFrames* frames = nullptr;
  std::size_t frame = 0;
  std::size_t piece = 0;
  wl_buffer* buffer = nullptr;
  ~BufferRecord() {
    if (buffer != nullptr) wl_buffer_destroy(buffer);
  }
};

void ShmFrames::Released(void* data, wl_buffer*) {
  auto* record = static_cast<BufferRecord*>(data);
  record->frames->ring_->Release(record->frame, record->piece);
}

std::unique_ptr<ShmFrames> ShmFrames::Create(wl_shm* shm, int width, int height,
                                             std::span<const Rect> pieces, std::string& error) {
  static const wl_buffer_listener kListener = {&ShmFrames::Released};
  std::unique_ptr<ShmFrames> f(new ShmFrames());
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // A row more than the frame: the compositor checks that a buffer's every row
  // fits whole at its stride, the last one of a piece right of the origin too.
  const std::size_t bytes =
      static_cast<std::size_t>(width) * (static_cast<std::size_t>(height) + 1) * 4;
  // Rounded up to whole pages: at 1920x1080 with 4096-byte pages, 8302080 bytes become 2027 pages,
  // or 8302592 bytes, so frame 1 starts at that offset.
  const std::size_t frameBytes = (bytes + page - 1) / page * page;
  const std::size_t total = frameBytes * kFrames;
  // Pool sizes and buffer offsets are signed 32-bit values in the protocol.
  if (total > static_cast<std::size_t>(INT32_MAX)) {
    error = "wayland: a screen of " + std::to_string(width) + "x" + std::to_string(height) +
            " is too large for shared memory buffers";
    return nullptr;
  }
  f->memory_ = ShmMemory::Create(shm, total, "drune-frames", error);
  if (!f->memory_) return nullptr;
  f->ring_ = std::make_unique<FrameRing>(static_cast<Pixel*>(f->memory_->data()),
                                         frameBytes / sizeof(Pixel), width, height, kFrames,
                                         pieces.size());

  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // Sized once, before the loop: the listeners keep pointers to these records, so the vector must
  // not reallocate afterwards.
  f->buffers_.resize(kFrames * pieces.size());
  for (std::size_t k = 0; k < kFrames; ++k) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const Rect& r = pieces[i];
      const std::size_t offset = k * frameBytes + static_cast<std::size_t>(r.top) * stride +
                                 static_cast<std::size_t>(r.left) * 4;
      // Attach uses the same index: with 2 pieces, piece 1 of frame 2 is record 2 * 2 + 1 = 5.
      BufferRecord& b = f->buffers_[k * pieces.size() + i];
      b.frames = f.get();
      b.frame = k;
      b.piece = i;
      b.buffer = f->memory_->Buffer(offset, r.Width(), r.Height(), static_cast<int>(stride),
                                    WL_SHM_FORMAT_XRGB8888);
      wl_buffer_add_listener(b.buffer, &kListener, &b);
    }
  }
  f->pieces_ = pieces.size();
  return f;
}

// The buffers go first, while the pool and mapping they were cut from still exist.
ShmFrames::~ShmFrames() { buffers_.clear(); }

PixelRows ShmFrames::Rows() const { return ring_->Rows(); }

wl_buffer* ShmFrames::Attach(std::size_t i) {
  ring_->Hold(ring_->Current(), i);
  return buffers_[ring_->Current() * pieces_ + i].buffer;
}

void ShmFrames::Shown(std::span<const Rect> changed) { ring_->Shown(changed); }
bool ShmFrames::Writable() const { return ring_->Writable(); }
bool ShmFrames::MoveToFree(std::span<const Rect> overwritten) { return ring_->MoveToFree(overwritten); }
std::uint64_t ShmFrames::Moves() const { return ring_->Moves(); }

void ShmFrames::MakeWritable(WaylandConnection& connection, std::span<const Rect> covered) {
  if (Writable()) return;
  connection.Pump();  // the releases that came meanwhile
  // A round trip may release the current frame itself, so that is checked before each attempt to
  // move to another.
  while (!Writable() && !MoveToFree(covered)) {
    if (!connection.Roundtrip()) break;
  }
}

}  // namespace drune::platform

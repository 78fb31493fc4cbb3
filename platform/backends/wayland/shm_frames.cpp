#include "backends/wayland/shm_frames.h"

#include <unistd.h>
#include <wayland-client.h>

#include <climits>

#include "gfx/rows.h"

namespace drune::platform {

namespace {

// Three frames: one shown, one the compositor has not let go of yet, one to draw.
constexpr std::size_t kFrames = 3;

}  // namespace

struct ShmFrames::BufferRecord {
  ShmFrames* frames = nullptr;
  std::size_t frame = 0;
  wl_buffer* buffer = nullptr;
  bool held = false;
};

struct ShmFrames::Frame {
  std::vector<BufferRecord> buffers;  // one a piece
  Region stale;                       // changed in other frames since this one was current
  std::size_t held = 0;               // buffers the compositor holds
  ~Frame() {
    for (BufferRecord& b : buffers)
      if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
  }
};

void ShmFrames::Released(void* data, wl_buffer*) {
  auto* record = static_cast<BufferRecord*>(data);
  if (!record->held) return;
  record->held = false;
  --record->frames->frames_[record->frame]->held;
}

std::unique_ptr<ShmFrames> ShmFrames::Create(wl_shm* shm, int width, int height,
                                             std::span<const Rect> pieces, std::string& error) {
  static const wl_buffer_listener kListener = {&ShmFrames::Released};
  std::unique_ptr<ShmFrames> f(new ShmFrames());
  f->width_ = width;
  f->height_ = height;
  f->pieces_.assign(pieces.begin(), pieces.end());
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // A row more than the frame: the compositor checks that a buffer's every row
  // fits whole at its stride, the last one of a piece right of the origin too.
  const std::size_t bytes =
      static_cast<std::size_t>(width) * (static_cast<std::size_t>(height) + 1) * 4;
  f->frameBytes_ = (bytes + page - 1) / page * page;
  const std::size_t total = f->frameBytes_ * kFrames;
  if (total > static_cast<std::size_t>(INT32_MAX)) {
    error = "wayland: a screen of " + std::to_string(width) + "x" + std::to_string(height) +
            " is too large for shared memory buffers";
    return nullptr;
  }
  f->memory_ = ShmMemory::Create(shm, total, "drune-frames", error);
  if (!f->memory_) return nullptr;

  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (std::size_t k = 0; k < kFrames; ++k) {
    auto frame = std::make_unique<Frame>();
    frame->buffers.resize(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const Rect& r = pieces[i];
      const std::size_t offset = k * f->frameBytes_ + static_cast<std::size_t>(r.top) * stride +
                                 static_cast<std::size_t>(r.left) * 4;
      BufferRecord& b = frame->buffers[i];
      b.frames = f.get();
      b.frame = k;
      b.buffer = f->memory_->Buffer(offset, r.Width(), r.Height(), static_cast<int>(stride),
                                    WL_SHM_FORMAT_XRGB8888);
      wl_buffer_add_listener(b.buffer, &kListener, &b);
    }
    f->frames_.push_back(std::move(frame));
  }
  return f;
}

ShmFrames::~ShmFrames() { frames_.clear(); }

Pixel* ShmFrames::Base() const { return static_cast<Pixel*>(memory_->data()); }

PixelRows ShmFrames::Rows() const {
  return {Base() + current_ * (frameBytes_ / sizeof(Pixel)), width_, height_, width_};
}

wl_buffer* ShmFrames::Attach(std::size_t i) {
  Frame& frame = *frames_[current_];
  BufferRecord& b = frame.buffers[i];
  if (!b.held) {
    b.held = true;
    ++frame.held;
  }
  return b.buffer;
}

void ShmFrames::Shown(std::span<const Rect> changed) {
  for (std::size_t k = 0; k < frames_.size(); ++k) {
    if (k == current_) continue;
    for (const Rect& r : changed) frames_[k]->stale.Add(r);
    frames_[k]->stale.Cap(32);
  }
}

bool ShmFrames::Writable() const { return frames_[current_]->held == 0; }

bool ShmFrames::MoveToFree(std::span<const Rect> overwritten) {
  std::size_t to = frames_.size();
  for (std::size_t k = 0; k < frames_.size() && to == frames_.size(); ++k)
    if (k != current_ && frames_[k]->held == 0) to = k;
  if (to == frames_.size()) return false;

  // Carry forward the current frame's rectangles that the free one lacks,
  // but for those the coming write covers.
  carry_ = frames_[to]->stale;
  frames_[to]->stale.Clear();
  for (const Rect& r : overwritten) {
    if (carry_.Empty()) break;
    carry_.Subtract(r);
  }
  Pixel* base = Base();
  const std::size_t framePixels = frameBytes_ / sizeof(Pixel);
  const Pixel* from = base + current_ * framePixels;
  Pixel* into = base + to * framePixels;
  for (const Rect& r : carry_.Rects()) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r.top) * width_ + r.left;
    rows::CopyRect(into + at, width_, from + at, width_, r.Width(), r.Height(), false);
  }
  current_ = to;
  ++moves_;
  return true;
}

}  // namespace drune::platform

/*
 * Keeps a copy of what a surface shows and puts it there through up to three shared memory
 * buffers. Draw copies the changed areas into that picture, adds them to the stale region of every
 * buffer, then brings one free buffer up to date and commits it. Free finds that buffer or has
 * Make add one, and dispatches the queue on which releases arrive. Connect sets up that queue and
 * the wl_shm binding for the canvases, which hold a reference to the ShmCanvases and so must go
 * before it.
 */
#include "backends/wayland/shm_canvas.h"

#include <wayland-client.h>

#include <cstring>

#include "backends/wayland/shm_memory.h"
#include "gfx/region.h"

namespace drune::platform {

namespace {

// Front, back, and one more while the compositor holds on to both.
constexpr std::size_t kMaxBuffers = 3;
// Round trips to wait for a release before a picture is left for the next draw.
constexpr int kReleaseTries = 3;

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  auto* shm = static_cast<wl_shm**>(data);
  if (*shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0)
    *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

}  // namespace

// One picture of the surface in shared memory.
struct ShmCanvas::Buffer {
  std::unique_ptr<ShmMemory> memory;
  wl_buffer* buffer = nullptr;
  bool busy = false;  // the compositor may still read it
  Region stale;       // what changed since it was last drawn, surface pixels

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() {
    if (buffer != nullptr) wl_buffer_destroy(buffer);
  }
  Pixel* pixels() const { return static_cast<Pixel*>(memory->data()); }
};

ShmCanvas::ShmCanvas(ShmCanvases& shm, wl_surface* surface) : shm_(shm), surface_(surface) {}
ShmCanvas::~ShmCanvas() = default;

std::unique_ptr<ShmCanvas::Buffer> ShmCanvas::Make() {
  static const wl_buffer_listener kReleased = {
      [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; },
  };
  const Point size{picture_.Width(), picture_.Height()};
  // Rows are packed without padding; Draw relies on this when it finds row y at y * width.
  const int stride = size.x * static_cast<int>(sizeof(Pixel));
  auto b = std::make_unique<Buffer>();
  std::string ignored;  // no buffer: the picture waits for the next draw
  b->memory = ShmMemory::Create(
      shm_.shm_, static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.y),
      "drune-window", ignored);
  if (!b->memory) return nullptr;
  // The screen's pixels are 0x00RRGGBB words: XRGB8888 as it is.
  b->buffer = b->memory->Buffer(0, size.x, size.y, stride, WL_SHM_FORMAT_XRGB8888);
  // The listener keeps the Buffer's own address, which does not change when its unique_ptr moves
  // into buffers_.
  wl_buffer_add_listener(b->buffer, &kReleased, b.get());
  // A new buffer has nothing of the picture yet, so all of it is stale and the first draw into it
  // copies the whole.
  b->stale.Set(picture_.Bounds());
  return b;
}

ShmCanvas::Buffer* ShmCanvas::Free() {
  // With three buffers all busy, tries runs from 0 to 3: three round trips, with one more look
  // after the last, before giving up. A failed round trip ends the wait at once.
  for (int tries = 0;; ++tries) {
    wl_display_dispatch_queue_pending(shm_.display_, shm_.queue_);
    for (auto& b : buffers_)
      if (!b->busy) return b.get();
    if (buffers_.size() < kMaxBuffers) {
      std::unique_ptr<Buffer> made = Make();
      if (!made) return nullptr;
      buffers_.push_back(std::move(made));
      return buffers_.back().get();
    }
    if (tries == kReleaseTries || wl_display_roundtrip_queue(shm_.display_, shm_.queue_) < 0)
      return nullptr;
  }
}

void ShmCanvas::Draw(const Surface& screen, const Rect& rect, std::span<const Rect> areas) {
  if (rect.Empty()) return;
  if (picture_.Width() != rect.Width() || picture_.Height() != rect.Height()) {
    // Buffers have the picture's size, so a new size drops them all and Free makes others as they
    // are needed.
    buffers_.clear();
    picture_ = Surface(rect.Width(), rect.Height());
  }
  std::vector<Rect> changed;
  for (const Rect& area : areas) {
    // With rect at (100, 50), an area from (120, 60) to (140, 70) is copied to rows 10 to 19 of
    // the picture from column 20, and recorded as (20, 10) to (40, 20).
    const Rect r = area.Intersect(rect).Intersect(screen.Bounds());
    if (r.Empty()) continue;
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(picture_.Row(y - rect.top) + (r.left - rect.left), screen.Row(y) + r.left,
                  static_cast<std::size_t>(r.Width()) * sizeof(Pixel));
    changed.push_back(r.Offset(-rect.left, -rect.top));
  }
  if (changed.empty()) return;
  // This comes before a buffer is chosen, so the ones not drawn now remember what they miss and
  // catch up when their turn comes.
  for (auto& b : buffers_)
    for (const Rect& r : changed) b->stale.Add(r);
  Buffer* b = Free();
  if (b == nullptr) return;  // the changes wait in every buffer for the next draw
  const int width = picture_.Width();
  for (const Rect& r : b->stale.Rects())
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(b->pixels() + static_cast<std::ptrdiff_t>(y) * width + r.left,
                  picture_.Row(y) + r.left, static_cast<std::size_t>(r.Width()) * sizeof(Pixel));
  b->stale.Clear();
  wl_surface_attach(surface_, b->buffer, 0, 0);
  for (const Rect& r : changed) wl_surface_damage(surface_, r.left, r.top, r.Width(), r.Height());
  wl_surface_commit(surface_);
  // From the commit on the compositor may read the buffer; the release listener clears this when
  // Free next dispatches the queue.
  b->busy = true;
  wl_display_flush(shm_.display_);
}

std::unique_ptr<ShmCanvases> ShmCanvases::Connect(wl_display* display, std::string& error) {
  std::unique_ptr<ShmCanvases> w(new ShmCanvases());
  w->display_ = display;
  w->queue_ = wl_display_create_queue(w->display_);
  // The registry on our queue: a wrapper of the display makes it there.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(w->display_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), w->queue_);
  w->registry_ = wl_display_get_registry(wrapper);
  // The wrapper served only to create the registry on our queue; the registry stays there without
  // it.
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(w->registry_, &kRegistry, &w->shm_);
  if (wl_display_roundtrip_queue(w->display_, w->queue_) < 0) {
    error = "the Wayland connection failed";
    return nullptr;
  }
  if (w->shm_ == nullptr) {
    error = "the compositor has no shared memory for windows (wl_shm)";
    return nullptr;
  }
  return w;
}

// A failed Connect ends here too, so a pointer may still be null. The queue goes last, after the
// proxies that were attached to it.
ShmCanvases::~ShmCanvases() {
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

std::unique_ptr<ShmCanvas> ShmCanvases::Canvas(wl_surface* surface) {
  return std::unique_ptr<ShmCanvas>(new ShmCanvas(*this, surface));
}

}  // namespace drune::platform

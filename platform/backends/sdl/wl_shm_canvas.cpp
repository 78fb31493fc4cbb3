/*
 * Draws windows through wl_shm buffers that are reused in turn. Draw() copies the changes into a
 * private picture, notes them as stale in each buffer, asks Free() for a buffer the compositor is
 * not reading, brings that one up to date from the picture and commits it. Releases arrive on the
 * event queue that WlShm owns and that its canvases share, so they are seen when Free() dispatches
 * it. A WlShm has to outlive its canvases, which hold a reference to it and buffers on its queue.
 */
#include "backends/sdl/wl_shm_canvas.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <optional>
#include <vector>

#include "backends/sdl/native_window.h"
#include "gfx/region.h"

namespace drune::platform {

namespace {

// Front, back, and one more while the compositor holds on to both.
constexpr std::size_t kMaxBuffers = 3;
// Round trips to wait for a release before a picture is left for the next draw.
constexpr int kReleaseTries = 3;

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  // The data is the address of WlShm's shm_, so the first wl_shm announced is bound straight into
  // it and a later one is ignored.
  auto* shm = static_cast<wl_shm**>(data);
  if (*shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0)
    *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

// One picture of the window in shared memory.
struct Buffer {
  wl_buffer* buffer = nullptr;
  Pixel* pixels = nullptr;
  std::size_t bytes = 0;
  bool busy = false;  // the compositor may still read it
  Region stale;       // what changed since it was last drawn, window pixels

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() {
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (pixels != nullptr) munmap(pixels, bytes);
  }
};

// One canvas dispatching the shared queue may also run this for the buffers of another.
void OnRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
constexpr wl_buffer_listener kBuffer{OnRelease};

}  // namespace

class WlShmCanvas final : public WindowCanvas {
 public:
  WlShmCanvas(WlShm& shm, wl_surface* surface) : shm_(shm), surface_(surface) {}
  void Draw(const Surface& screen, const Rect& rect, std::span<const Rect> areas) override;

 private:
  Buffer* Free();
  std::unique_ptr<Buffer> Make();

  WlShm& shm_;
  wl_surface* surface_;  // SDL's
  Surface picture_;      // what the window shows, which a buffer made later starts from
  // Held by pointer because a Buffer's address is its release listener's data, and must not move
  // when the vector grows.
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

std::unique_ptr<Buffer> WlShmCanvas::Make() {
  const Point size{picture_.Width(), picture_.Height()};
  const int stride = size.x * static_cast<int>(sizeof(Pixel));
  auto b = std::make_unique<Buffer>();
  // A 640 by 480 window has a stride of 2560 bytes and takes 1228800 bytes.
  b->bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.y);
  const int fd = memfd_create("drune-window", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(b->bytes)) != 0) {
    close(fd);
    return nullptr;
  }
  void* at = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  b->pixels = static_cast<Pixel*>(at);
  wl_shm_pool* pool = wl_shm_create_pool(shm_.shm_, fd, static_cast<std::int32_t>(b->bytes));
  // The screen's pixels are 0x00RRGGBB words: XRGB8888 as it is.
  b->buffer = wl_shm_pool_create_buffer(pool, 0, size.x, size.y, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive for the compositor and the mapping keeps it for us,
  // so neither the pool nor the descriptor is needed any longer.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b->buffer, &kBuffer, b.get());
  // The new memory holds none of the picture yet, so all of it counts as stale and the first draw
  // copies the whole.
  b->stale.Set(picture_.Bounds());
  return b;
}

// Takes an idle buffer if there is one, makes another while there are fewer than kMaxBuffers, and
// only then waits. With all of them busy it makes three round trips, looks once more after the
// last, and returns null.
Buffer* WlShmCanvas::Free() {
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

void WlShmCanvas::Draw(const Surface& screen, const Rect& rect, std::span<const Rect> areas) {
  if (rect.Empty()) return;
  if (picture_.Width() != rect.Width() || picture_.Height() != rect.Height()) {
    // Buffers are sized from the picture, so a new window size drops them all and Free() makes
    // others as needed.
    buffers_.clear();
    picture_ = Surface(rect.Width(), rect.Height());
  }
  std::vector<Rect> changed;
  for (const Rect& area : areas) {
    const Rect r = area.Intersect(rect).Intersect(screen.Bounds());
    if (r.Empty()) continue;
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(picture_.Row(y - rect.top) + (r.left - rect.left), screen.Row(y) + r.left,
                  static_cast<std::size_t>(r.Width()) * sizeof(Pixel));
    changed.push_back(r.Offset(-rect.left, -rect.top));
  }
  if (changed.empty()) return;
  // Busy buffers note the changes too, since each has to catch up on all it missed. If draw 1 went
  // into A and draw 2 into B, draw 3 into A copies the rectangles of draws 2 and 3.
  for (auto& b : buffers_)
    for (const Rect& r : changed) b->stale.Add(r);
  Buffer* b = Free();
  if (b == nullptr) return;  // the changes wait in every buffer for the next draw
  const int width = picture_.Width();
  for (const Rect& r : b->stale.Rects())
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(b->pixels + static_cast<std::ptrdiff_t>(y) * width + r.left,
                  picture_.Row(y) + r.left, static_cast<std::size_t>(r.Width()) * sizeof(Pixel));
  b->stale.Clear();
  wl_surface_attach(surface_, b->buffer, 0, 0);
  for (const Rect& r : changed) wl_surface_damage(surface_, r.left, r.top, r.Width(), r.Height());
  wl_surface_commit(surface_);
  // From the commit until its release the compositor may read this buffer, so Free() must pass
  // over it.
  b->busy = true;
  wl_display_flush(shm_.display_);
}

std::unique_ptr<WlShm> WlShm::Connect(SDL_Window* window, std::string& error) {
  const std::optional<WaylandWindow> on = WaylandWindowOf(window);
  if (!on) {
    error = "sdl: shared-memory windows need the X11 or the Wayland video driver";
    return nullptr;
  }
  std::unique_ptr<WlShm> w(new WlShm());
  w->display_ = on->display;
  w->queue_ = wl_display_create_queue(w->display_);
  // The registry on our queue: a wrapper of the display makes it there.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(w->display_));
  // Only the wrapper changes queue, so SDL's display proxy keeps its own. The registry inherits
  // the queue as it is created, and so do wl_shm, the pools and the buffers made from it.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), w->queue_);
  w->registry_ = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(w->registry_, &kRegistry, &w->shm_);
  // One round trip is enough: the globals are announced before it is answered, so a null shm_
  // afterwards means there is no wl_shm.
  if (wl_display_roundtrip_queue(w->display_, w->queue_) < 0) {
    error = "sdl: the Wayland connection failed";
    return nullptr;
  }
  if (w->shm_ == nullptr) {
    error = "sdl: the compositor has no shared memory for windows (wl_shm)";
    return nullptr;
  }
  return w;
}

// The proxies go before the queue they are attached to. The display is SDL's and stays connected.
WlShm::~WlShm() {
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

std::unique_ptr<WindowCanvas> WlShm::Canvas(SDL_Window* window) {
  const std::optional<WaylandWindow> on = WaylandWindowOf(window);
  // Objects of one Wayland connection mean nothing on another, so our buffers fit only surfaces of
  // the same display.
  if (!on || on->display != display_ || on->surface == nullptr) return nullptr;
  return std::make_unique<WlShmCanvas>(*this, on->surface);
}

}  // namespace drune::platform

// The platform's arrow as the pointer's image over our surfaces: a small
// surface of its own in shared memory, shown while the platform shows its
// cursor (with the password prompt); none over the saver.
#pragma once

#include <cstdint>
#include <memory>

struct wl_buffer;
struct wl_compositor;
struct wl_shm;
struct wl_surface;

namespace drune::platform {

class ArrowCursor {
 public:
  // Null when the shared memory cannot be had: no cursor is shown then.
  static std::unique_ptr<ArrowCursor> Create(wl_compositor* compositor, wl_shm* shm);
  ~ArrowCursor();
  ArrowCursor(const ArrowCursor&) = delete;
  ArrowCursor& operator=(const ArrowCursor&) = delete;

  wl_surface* Surface() const { return surface_; }
  std::int32_t HotX() const { return 0; }
  std::int32_t HotY() const { return 0; }

 private:
  ArrowCursor() = default;
  wl_surface* surface_ = nullptr;
  wl_buffer* buffer_ = nullptr;
};

}  // namespace drune::platform

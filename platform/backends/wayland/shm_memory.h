// Shared memory the compositor reads (wl_shm): a sealed memfd, mapped once,
// with a pool over it that buffers are cut from. The one place that makes
// such memory: the frames, the cursor and the windows' canvases ask here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace drune::platform {

class ShmMemory {
 public:
  // `bytes` of it, named `name` (as /proc shows it); null and a one-line
  // reason when it cannot be had.
  static std::unique_ptr<ShmMemory> Create(wl_shm* shm, std::size_t bytes, const char* name,
                                           std::string& error);
  // Unmaps it and lets the pool go; buffers cut from it keep the memory
  // alive in the compositor until they are destroyed.
  ~ShmMemory();
  ShmMemory(const ShmMemory&) = delete;
  ShmMemory& operator=(const ShmMemory&) = delete;

  void* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }
  // A buffer over `height` rows of `width` pixels from `offset`, `stride`
  // bytes apart, in a wl_shm format.
  wl_buffer* Buffer(std::size_t offset, int width, int height, int stride, std::uint32_t format);

 private:
  ShmMemory() = default;
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
  wl_shm_pool* pool_ = nullptr;
};

}  // namespace drune::platform

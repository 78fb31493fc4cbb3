/*
 * Makes a memfd, sizes, seals and maps it, then wraps it in a wl_shm pool. Create stops at the
 * first of the checked steps that fails and returns null with the reason. The object it returns
 * owns the mapping and the pool; Buffer passes its numbers straight on, so callers keep offset and
 * rows within the block.
 */
#include "backends/wayland/shm_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace drune::platform {

namespace {

// Reads errno, so it is called right after the failing call.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<ShmMemory> ShmMemory::Create(wl_shm* shm, std::size_t bytes, const char* name,
                                             std::string& error) {
  if (bytes == 0 || bytes > static_cast<std::size_t>(INT32_MAX)) {
    error = "wayland: " + std::to_string(bytes) + " bytes do not fit a shared memory pool";
    return nullptr;
  }
  // The descriptor is needed only until the pool is made: the mapping and
  // the compositor's copy keep the memory.
  const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    error = Errno("wayland: cannot make shared memory");
    return nullptr;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // A new memfd has length zero, and touching mapped pages past the end of a file raises SIGBUS,
  // so it is sized before use.
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    error = Errno("wayland: cannot size shared memory");
    return nullptr;
  }
  // The compositor may trust its size: it can never shrink under it.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    error = Errno("wayland: cannot map shared memory");
    return nullptr;
  }
  std::unique_ptr<ShmMemory> m(new ShmMemory());
  m->data_ = at;
  m->bytes_ = bytes;
  // libwayland duplicates the descriptor when it queues the request, so ours may close on return,
  // before anything is sent.
  m->pool_ = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  return m;
}

ShmMemory::~ShmMemory() {
  if (pool_ != nullptr) wl_shm_pool_destroy(pool_);
  if (data_ != nullptr) munmap(data_, bytes_);
}

wl_buffer* ShmMemory::Buffer(std::size_t offset, int width, int height, int stride,
                             std::uint32_t format) {
  return wl_shm_pool_create_buffer(pool_, static_cast<std::int32_t>(offset), width, height, stride,
                                   format);
}

}  // namespace drune::platform

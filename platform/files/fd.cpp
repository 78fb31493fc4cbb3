/*
 * Closes owned descriptors when their owner goes, and takes an exclusive flock through one.
 * Nothing here unlocks explicitly: the lock goes when the LockFile's descriptor is closed.
 */
#include "files/fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace drune::platform {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// The descriptor is given up whatever close() says, so the destructor cannot close a reused
// number.
bool UniqueFd::Close() { return ::close(std::exchange(fd_, -1)) == 0; }

std::optional<LockFile> LockFile::Open(const std::filesystem::path& path, ReadOnly readOnly) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd && (readOnly == ReadOnly::OnAnyError || errno == EACCES)) {
    // Saved because the second open() overwrites errno.
    const int created = errno;
    fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // No file to open: why it could not be made is the cause (a full disk).
    if (!fd && errno == ENOENT) errno = created;
  }
  if (!fd) return std::nullopt;
  return LockFile(std::move(fd));
}

namespace {
LockFile::FlockCall testFlock = nullptr;  // the unit tests' stand-in
}  // namespace

void LockFile::SetFlockForTests(FlockCall call) { testFlock = call; }

bool LockFile::TryLock() {
  if (Held()) return true;
  const int operation = LOCK_EX | LOCK_NB;
  held_ = (testFlock != nullptr ? testFlock(fd_.get(), operation) : ::flock(fd_.get(), operation)) == 0;
  error_ = held_ ? 0 : errno;
  return held_;
}

bool LockFile::Lock(std::chrono::milliseconds wait, std::chrono::milliseconds step) {
  // A step of 0 would never advance `waited`.
  step = std::max(step, std::chrono::milliseconds(1));
  // With a wait of 100 and a step of 30, it tries at about 0, 30, 60 and 90 ms, then sleeps once
  // more and fails.
  for (std::chrono::milliseconds waited{0}; waited < wait; waited += step) {
    if (TryLock()) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(static_cast<useconds_t>(std::chrono::microseconds(step).count()));
  }
  return false;
}

}  // namespace drune::platform

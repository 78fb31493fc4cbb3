// Owning a file descriptor, and holding an advisory lock through one.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

namespace drune::platform {

// A file descriptor closed when its owner goes; move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; false (errno set) when the close reports a lost write.
  bool Close();

 private:
  int fd_ = -1;
};

// An exclusive flock on a lock file (created 0600, never through a link),
// held until the owner goes.
class LockFile {
 public:
  // When a lock file that cannot be opened for writing is opened read-only
  // instead (flock needs no write access): only when access is denied, or
  // whatever the error.
  enum class ReadOnly { OnDenied, OnAnyError };

  // Nothing when the file can be neither created nor opened.
  static std::optional<LockFile> Open(const std::filesystem::path& path, ReadOnly readOnly);

  // One attempt; false when another holder has it (or flock fails).
  bool TryLock();
  // The errno of the last attempt that failed (EWOULDBLOCK: another holder
  // has it; ENOLCK, EOPNOTSUPP...: the file system keeps no such locks); 0
  // while none has.
  int Error() const { return error_; }
  // Attempts every `step` until `wait` has passed; gives up at once on an
  // error other than another holder.
  bool Lock(std::chrono::milliseconds wait, std::chrono::milliseconds step);
  bool Held() const { return fd_ && held_; }

  // For unit tests only: what every LockFile calls instead of flock(2), to
  // make it fail as some file systems do; null gives flock back.
  using FlockCall = int (*)(int fd, int operation);
  static void SetFlockForTests(FlockCall call);

 private:
  explicit LockFile(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
  bool held_ = false;
  int error_ = 0;
};

}  // namespace drune::platform

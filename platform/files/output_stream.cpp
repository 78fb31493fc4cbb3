/*
 * Streams bytes to a file through a 64 KiB buffer. Open chooses a temporary beside a regular or
 * missing target, or the target itself when it is something else; Write and Patch fill it, and
 * Commit flushes, closes and renames the temporary into place. Without a successful Commit the
 * destructor removes the temporary and a regular target keeps its old contents.
 */
#include "files/output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/output_file.h"

namespace drune::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBuffer = 64 * 1024;

}  // namespace

std::unique_ptr<OutputStream> OutputStream::Open(const fs::path& path, std::string& error) {
  std::unique_ptr<OutputStream> out(new OutputStream);
  out->target_ = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
    out->fd_ = UniqueFd(CreateTemporary(path, 0666, out->temp_));
    // CreateTemporary leaves the last name tried in temp_; if it stayed, the destructor would
    // unlink a file this stream did not make.
    if (!out->fd_) out->temp_.clear();
  } else if (S_ISDIR(st.st_mode) || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    errno = EISDIR;
  } else {
    out->fd_ = UniqueFd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  }
  if (!out->fd_) {
    error = ErrorText(errno);
    return nullptr;
  }
  out->buffer_.reserve(kBuffer);
  return out;
}

OutputStream::~OutputStream() {
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool OutputStream::Fail(int err) {
  // Keeps the first reason, which later failures may only follow from.
  if (error_.empty()) error_ = ErrorText(err);
  return false;
}

bool OutputStream::Flush() {
  if (Failed()) return false;
  if (!WriteAll(fd_.get(), std::string_view(buffer_.data(), buffer_.size()))) return Fail(errno);
  buffer_.clear();
  return true;
}

bool OutputStream::Write(std::string_view bytes) {
  if (Failed()) return false;
  offset_ += bytes.size();
  if (buffer_.size() + bytes.size() > kBuffer && !Flush()) return false;
  // The buffer is empty here: a block this large has either forced the flush above or met an empty
  // buffer, so writing it directly keeps the order.
  if (bytes.size() >= kBuffer) {
    return WriteAll(fd_.get(), bytes) || Fail(errno);
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return true;
}

bool OutputStream::CanPatch() const { return ::lseek(fd_.get(), 0, SEEK_CUR) >= 0; }

bool OutputStream::Patch(std::uint64_t offset, std::string_view bytes) {
  // The bytes to patch may still be buffered. The pwrite below leaves the file position alone, so
  // later writes go on where they were.
  if (!Flush()) return false;
  const ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (n < 0) return Fail(errno);
  if (static_cast<std::size_t>(n) != bytes.size()) return Fail(EIO);
  return true;
}

bool OutputStream::Commit() {
  if (!Flush()) return false;
  const bool regular = !temp_.empty();
  if (regular && ::fsync(fd_.get()) != 0) return Fail(errno);
  if (!fd_.Close()) return Fail(errno);
  if (!regular) {
    committed_ = true;
    return true;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
  committed_ = true;
  // The rename made durable; a failure here still leaves a whole file.
  const fs::path dir = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
  UniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d) ::fsync(d.get());
  return true;
}

}  // namespace drune::platform

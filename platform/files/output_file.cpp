/*
 * Puts bytes under a name without leaving a half-written regular file there. WriteOutputFile()
 * looks at the target first: a regular or missing one goes to ReplaceFile(), which fills a
 * temporary and renames it, and other kinds but directories are written directly. Failures travel
 * in errno, so it is read or saved before another call can change it. RemoveStaleTemporaries()
 * recognises leftovers by the name pattern CreateTemporary() uses.
 */
#include "files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "files/fd.h"

namespace drune::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempSuffix = 6;

// A bare file name has an empty parent, which open() and opendir() would refuse.
fs::path Directory(const fs::path& path) {
  fs::path dir = path.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

}  // namespace

int CreateTemporary(const fs::path& path, mode_t mode, fs::path& temp) {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kTempLetters.size() - 1);
  const std::string prefix = "." + path.filename().string() + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (std::size_t i = 0; i < kTempSuffix; ++i) name += kTempLetters[pick(random)];
    // Beside the target, so that the rename stays within one file system.
    temp = path.parent_path() / name;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string ErrorText(int err) { return std::strerror(err); }

bool EnsureDirectory(const fs::path& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  fs::path parent = dir.parent_path();
  // The root is its own parent, so comparing the two ends the recursion.
  if (!parent.empty() && parent != dir && !EnsureDirectory(parent)) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool ReplaceFile(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode,
                 std::string& error) {
  fs::path temp;
  // With a mode given, the file starts at 0600 and fchmod() then sets the exact bits, which the
  // umask does not touch.
  UniqueFd fd(CreateTemporary(path, mode ? 0600 : 0666, temp));
  if (fd.get() < 0) {
    error = ErrorText(errno);
    return false;
  }
  bool ok = (!mode || ::fchmod(fd.get(), *mode) == 0) && WriteAll(fd.get(), bytes) &&
            ::fsync(fd.get()) == 0;
  // Saved now, since Close() may overwrite it; Close() runs even after a failure, and its own
  // error counts only if none came before.
  int err = errno;
  if (!fd.Close() && ok) {
    ok = false;
    err = errno;
  }
  // Renamed only once the bytes are synced, so the name shows either the old content or the whole
  // new one.
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = ErrorText(err);
    return false;
  }
  // Make the rename itself durable; a failure here leaves a correct file.
  UniqueFd dir(::open(Directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return true;
}

bool WriteOutputFile(const fs::path& path, std::string_view bytes, std::string& error) {
  struct stat st {};
  // lstat() sees a link as itself, so a link is never taken for its regular target; when it fails,
  // ReplaceFile() creates the file or finds the reason.
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
    return ReplaceFile(path, bytes, std::nullopt, error);
  }
  if (S_ISDIR(st.st_mode) || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    error = ErrorText(EISDIR);
    return false;
  }
  // A FIFO, a device, a terminal, or a link such as /dev/stdout (whatever it
  // leads to, even a regular file the shell opened): what is written goes to
  // it; it is never replaced.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0 || !WriteAll(fd.get(), bytes) || !fd.Close()) {
    error = ErrorText(errno);
    return false;
  }
  return true;
}

namespace {

// True when `name` is a temporary file that ReplaceFile makes for a target
// named `target` (".target." and six letters or digits).
bool IsTemporaryName(std::string_view name, std::string_view target) {
  // For "a.png" the length must be 5 + 2 + 6 = 13, as in ".a.png.Ab3xY9"; checking it first keeps
  // the indexes below in range.
  if (name.size() != target.size() + 2 + kTempSuffix) return false;
  if (name[0] != '.' || name.substr(1, target.size()) != target || name[target.size() + 1] != '.') {
    return false;
  }
  for (char c : name.substr(target.size() + 2)) {
    if (kTempLetters.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

void RemoveStaleTemporaries(const fs::path& target) {
  const fs::path dir = Directory(target);
  const std::string name = target.filename().string();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const uid_t me = ::geteuid();
  while (const dirent* e = ::readdir(d)) {
    if (!IsTemporaryName(e->d_name, name)) continue;
    struct stat st {};
    // Only regular files of this user go; a link with a matching name is left alone.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == me) {
      ::unlinkat(::dirfd(d), e->d_name, 0);
    }
  }
  ::closedir(d);
}

}  // namespace drune::platform

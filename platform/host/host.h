// The host program: wires a backend, the platform and the module's WinMain.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/fd.h"
#include "host/options.h"
#include "session/password_check.h"

namespace drune::host {

// Held for the whole run, so that another start for the same Windows directory
// sees it: flock on ".drune.lock" in that directory, or, where the directory
// cannot hold it (the file cannot be made, or its file system keeps no flock
// locks), on "drune-HASH.lock" in `runtimeDir` (normally $XDG_RUNTIME_DIR),
// HASH naming the directory's canonical path. Only a lock another holds
// counts as another instance.
class InstanceLock {
 public:
  InstanceLock(const std::filesystem::path& windir,
               const std::optional<std::filesystem::path>& runtimeDir);
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Another instance holds the lock.
  bool OtherRunning() const { return lock_ && !lock_->Held(); }
  // The lock file in use; empty when neither place could hold one.
  const std::filesystem::path& path() const { return path_; }
  // Why the Windows directory's lock file could not be used (one line);
  // empty when it was.
  const std::string& fallbackReason() const { return fallbackReason_; }

 private:
  // Whether `path` settles it: the lock taken, or held by another.
  bool Take(const std::filesystem::path& path);

  std::optional<platform::LockFile> lock_;
  std::filesystem::path path_;
  std::string fallbackReason_;
  std::string reason_;  // the last Take's failure
};

// The lock file name in the runtime directory for `windir`.
std::string RuntimeLockName(const std::filesystem::path& windir);

// How a run of drune ended: its exit status, and the end signal (SIGTERM,
// SIGINT, SIGHUP) that ended it, 0 for none.
struct RunEnd {
  int status = 0;
  int signal = 0;
};

// Runs drune with `args` (the arguments after the program name) in the
// process's environment, read once. The exit status is the module's exit
// value, else one of core/exit_status.h.
RunEnd RunHost(const std::vector<std::string>& args);

// Whether password protection is on now, by the module's own settings in
// the Windows directory.
bool PasswordProtected(const std::filesystem::path& windir);
// Whether the saver of these options asks for a password `sinceStart` after
// it started: the module's own protection, or --lock past --lock-after.
bool Guarded(const HostOptions& options, std::chrono::milliseconds sinceStart);

// The login password's check of --lock, started first, while the process has
// one thread (it forks its children) and nothing is covered; null, its line
// said, where PAM cannot serve.
std::unique_ptr<platform::PasswordCheck> StartLoginCheck();

// Ends the process as `signal` would have (its default action), so a parent
// sees it killed by that signal; returns only when that did not end it.
void DieOf(int signal);

}  // namespace drune::host

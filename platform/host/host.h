// The host program: wires a backend, the platform and the module's WinMain.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/fd.h"

namespace drune::host {

// Held for the whole run, so that another start for the same Windows directory
// sees it: flock on ".drune.lock" in that directory, or, where the directory
// cannot hold it, on "drune-HASH.lock" in `runtimeDir` (normally
// $XDG_RUNTIME_DIR), HASH naming the directory's canonical path.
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

 private:
  bool Take(const std::filesystem::path& path);

  std::optional<platform::LockFile> lock_;
  std::filesystem::path path_;
};

// The lock file name in the runtime directory for `windir`.
std::string RuntimeLockName(const std::filesystem::path& windir);

// Runs drune with `args` (the arguments after the program name) and returns the
// exit status: the module's exit value, 3 when the host ended the run, 2 for a
// usage error, 5 when an output file (screenshot, trace, dump) could not be
// written in a run that otherwise ended normally.
int RunHost(const std::vector<std::string>& args);

}  // namespace drune::host

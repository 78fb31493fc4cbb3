// Permission checks do not hold for root: tests of them run as an ordinary user.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace drune::testing {

// Runs `body` as this user, or, under root, in a child as nobody after giving
// nobody the paths in `owned`. True when it ran and returned true.
inline bool AsOrdinaryUser(const std::function<bool()>& body,
                           const std::vector<std::filesystem::path>& owned) {
  if (::geteuid() != 0) return body();
  const uid_t nobody = 65534;
  for (const std::filesystem::path& p : owned) {
    if (::chown(p.c_str(), nobody, nobody) != 0) return false;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
    ::_exit(dropped && body() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace drune::testing

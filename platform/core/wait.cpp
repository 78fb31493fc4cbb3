#include "core/wait.h"

#include <algorithm>

namespace drune::platform {

namespace {

// The most a wait watches: a display, its helpers' connections, the signals.
constexpr std::size_t kMostFds = 8;

}  // namespace

bool WaitFor(std::span<pollfd> fds, int timeoutMs, const EndSignals* signals) {
  pollfd all[kMostFds];
  const std::size_t n = std::min(fds.size(), kMostFds - 1);
  std::copy_n(fds.begin(), n, all);
  std::size_t count = n;
  if (signals != nullptr) all[count++] = {signals->Fd(), POLLIN, 0};
  for (std::size_t i = 0; i < count; ++i) all[i].revents = 0;
  if (poll(all, static_cast<nfds_t>(count), timeoutMs) <= 0) {
    for (pollfd& p : fds) p.revents = 0;
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) fds[i].revents = all[i].revents;
  return signals != nullptr && all[n].revents != 0;
}

}  // namespace drune::platform

/*
 * Gathers the caller's descriptors, the signal descriptor and the host's own into one array for a
 * single poll(), then hands the readiness back. WaitFor() only records the host's readiness;
 * Take() must follow to run the callbacks, and it clears what it has handled.
 */
#include "core/wait.h"

#include <algorithm>

namespace drune::platform {

namespace {

// The most a wait watches: a display, its helpers' connections, the host's,
// the signals.
constexpr std::size_t kMostFds = 12;

}  // namespace

std::optional<InputEvent> AlsoWatched::Take() {
  std::optional<InputEvent> first;
  for (Watched& w : watched_) {
    if (w.revents == 0) continue;
    std::optional<InputEvent> e = w.readable();
    if (e && !first) first = e;
    if ((w.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) w.fd = -1;  // broken: no more
    w.revents = 0;
  }
  std::erase_if(watched_, [](const Watched& w) { return w.fd < 0; });
  return first;
}

std::optional<InputEvent> AlsoWatched::Look() {
  if (watched_.empty()) return std::nullopt;
  WaitFor({}, 0, nullptr, this);
  return Take();
}

bool WaitFor(std::span<pollfd> fds, int timeoutMs, const EndSignals* signals, AlsoWatched* also) {
  pollfd all[kMostFds];
  // One of the 12 slots stays free for the signal descriptor.
  std::size_t count = std::min(fds.size(), kMostFds - 1);
  std::copy_n(fds.begin(), count, all);
  const std::size_t own = count;
  // Without signals the index is one past the array; the return tests `signals` before using it.
  const std::size_t signal = signals != nullptr ? count++ : kMostFds;
  if (signals != nullptr) all[signal] = {signals->Fd(), POLLIN, 0};
  const std::size_t first = count;
  if (also != nullptr)
    for (const auto& w : also->watched_)
      if (count < kMostFds) all[count++] = {w.fd, POLLIN, 0};
  for (std::size_t i = 0; i < count; ++i) all[i].revents = 0;
  const int got = poll(all, static_cast<nfds_t>(count), timeoutMs);
  // A timeout (0) and a failed poll (-1) both report nothing ready.
  for (std::size_t i = 0; i < own; ++i) fds[i].revents = got > 0 ? all[i].revents : 0;
  if (also != nullptr)
    for (std::size_t i = 0; i < also->watched_.size() && first + i < count; ++i)
      also->watched_[i].revents = got > 0 ? all[first + i].revents : 0;
  return got > 0 && signals != nullptr && all[signal].revents != 0;
}

}  // namespace drune::platform

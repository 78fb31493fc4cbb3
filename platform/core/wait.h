// The one wait of the display backends and of the idle watch: until one of
// their descriptors is readable or broken, the time runs out, or an ending
// signal comes (end_signals.h), whichever is first. The host's own
// descriptors (Backend::WatchAlso) ride along.
#pragma once

#include <poll.h>

#include <optional>
#include <span>
#include <vector>

#include "core/backend.h"
#include "core/end_signals.h"

namespace drune::platform {

// The descriptors the host asked a backend's wait to watch too, and what
// they made of their readiness.
class AlsoWatched {
 public:
  void Add(int fd, Backend::Readable readable) { watched_.push_back({fd, std::move(readable)}); }
  bool empty() const { return watched_.empty(); }
  // After a wait: calls the callback of each one readable, and gives the
  // first event one of them returned (taken, so given once). One that broke
  // (hung up) is watched no more once its callback has had it.
  std::optional<InputEvent> Take();
  // Looks at them without waiting (a wait on a virtual clock).
  std::optional<InputEvent> Look();

 private:
  friend bool WaitFor(std::span<pollfd>, int, const EndSignals*, AlsoWatched*);
  struct Watched {
    int fd;
    Backend::Readable readable;
    short revents = 0;
  };
  std::vector<Watched> watched_;
};

// Waits up to `timeoutMs` (-1: no limit; 0: a look) for `fds` (their revents
// say which are ready; a negative descriptor is skipped), and, when given,
// for `signals` and for `also`. True when a signal is waiting to be taken
// (signals->Came()); `also` then has its readiness for Take().
bool WaitFor(std::span<pollfd> fds, int timeoutMs, const EndSignals* signals = nullptr,
             AlsoWatched* also = nullptr);

}  // namespace drune::platform

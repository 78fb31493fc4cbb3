// The one wait of the display backends and of the idle watch: until one of
// their descriptors is readable or broken, the time runs out, or an ending
// signal comes (end_signals.h), whichever is first.
#pragma once

#include <poll.h>

#include <span>

#include "core/end_signals.h"

namespace drune::platform {

// Waits up to `timeoutMs` (-1: no limit; 0: a look) for `fds` (their revents
// say which are ready; a negative descriptor is skipped) and, when given, for
// `signals`. True when a signal is waiting to be taken (signals->Came()).
bool WaitFor(std::span<pollfd> fds, int timeoutMs, const EndSignals* signals = nullptr);

}  // namespace drune::platform

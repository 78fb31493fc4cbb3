// "The lock is in place", said the way systemd's services say they are ready
// (READY=1 in a datagram to NOTIFY_SOCKET): the idle watch hears its saver
// so, and lets the sleep it held off go ahead.
#pragma once

#include <string>

namespace drune::platform {

// Sends READY=1 to `socket` (a path, or @name for an abstract one); false
// when it cannot be sent. An empty socket: nothing, and true.
bool SayReady(const std::string& socket);

}  // namespace drune::platform

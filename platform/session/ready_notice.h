// "The lock is in place", said the way systemd's services say they are ready
// (READY=1 in a datagram to NOTIFY_SOCKET): the idle watch hears its saver
// so, and lets the sleep it held off go ahead.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "files/fd.h"

namespace drune::platform {

// Sends READY=1 to `socket` (a path, or @name for an abstract one); false
// when it cannot be sent. An empty socket: nothing, and true.
bool SayReady(const std::string& socket);

// The other end: a datagram socket of its own (an abstract name) that hears
// READY=1 from one process, the saver it is made for. Datagrams from any
// other process, or saying anything else, are read and dropped.
class ReadyListener {
 public:
  // Null and one line when no socket can be made.
  static std::unique_ptr<ReadyListener> Open(std::string& error);
  ReadyListener(const ReadyListener&) = delete;
  ReadyListener& operator=(const ReadyListener&) = delete;

  // What NOTIFY_SOCKET names for the process that is to say it: "@name".
  const std::string& Address() const { return address_; }
  // Readable when a datagram came.
  int Fd() const { return fd_.get(); }
  // Reads every datagram waiting, without blocking; true when one of them
  // said READY=1 and came from `sender`.
  bool HeardFrom(pid_t sender);

 private:
  ReadyListener(UniqueFd fd, std::string address)
      : fd_(std::move(fd)), address_(std::move(address)) {}
  UniqueFd fd_;
  std::string address_;
};

}  // namespace drune::platform

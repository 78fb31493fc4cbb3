// The signals that end a run on a display (SIGTERM, SIGINT, SIGHUP), taken as
// events instead of their default: while an EndSignals lives they are blocked
// and read from a descriptor a backend polls beside its display's. One that
// was ignored when the process started stays ignored (nohup). Destroyed, it
// takes any that came meanwhile, so none acts on the way out, and gives the
// thread its mask back.
#pragma once

#include <signal.h>

#include <memory>

namespace drune::platform {

class EndSignals {
 public:
  // Null (errno set) when the descriptor cannot be had.
  static std::unique_ptr<EndSignals> Watch();
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // Readable when one came.
  int Fd() const { return fd_; }
  // Whether one came (and takes it), without waiting.
  bool Came();
  // The signal Came() took last (SIGTERM, SIGINT or SIGHUP); 0 before any.
  int Taken() const { return taken_; }

 private:
  EndSignals() = default;
  int fd_ = -1;
  int taken_ = 0;
  sigset_t blocked_{};
  sigset_t oldMask_{};
};

}  // namespace drune::platform

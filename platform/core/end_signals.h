// The signals that end a run on a display (SIGTERM, SIGINT, SIGHUP), taken as
// events instead of their default: while an EndSignals lives they are blocked
// and read from a descriptor polled beside the display's (wait.h). One that
// was ignored when the process started stays ignored (nohup). A program that
// waits for its children (the idle watch) takes SIGCHLD the same way.
// Destroyed, it takes any that came meanwhile, so none acts on the way out,
// and gives the thread its mask (and SIGCHLD its disposition) back.
#pragma once

#include <signal.h>

#include <memory>

namespace drune::platform {

class EndSignals {
 public:
  // Null (errno set) when the descriptor cannot be had. `children`: SIGCHLD
  // too, at its default action meanwhile, so that children stay to be reaped.
  static std::unique_ptr<EndSignals> Watch(bool children = false);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // Readable when one came.
  int Fd() const { return fd_; }
  // Whether one came (and takes it), without waiting.
  bool Came();
  // The signal Came() took last (SIGTERM, SIGINT, SIGHUP, or SIGCHLD); 0 before any.
  int Taken() const { return taken_; }
  // Whether `signal` is one of those that end the run.
  bool Ends(int signal) const;

  // What is blocked here, and the mask before: a child started with these
  // (as mask and as signals set to their default) starts as the process did.
  const sigset_t& Set() const { return blocked_; }
  const sigset_t& Old() const { return oldMask_; }

 private:
  EndSignals() = default;
  int fd_ = -1;
  int taken_ = 0;
  sigset_t blocked_{};
  sigset_t oldMask_{};
  bool children_ = false;
  struct sigaction oldChild_ {};
};

}  // namespace drune::platform

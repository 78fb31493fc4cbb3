/*
 * Watch() blocks the chosen signals and opens a descriptor on them, Came() reads them one by one,
 * and the destructor restores the thread's mask and SIGCHLD's action, also when Watch() fails.
 */
#include "core/end_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace drune::platform {

namespace {

constexpr int kEnding[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

std::unique_ptr<EndSignals> EndSignals::Watch(bool children) {
  std::unique_ptr<EndSignals> s(new EndSignals());
  sigemptyset(&s->blocked_);
  for (int sig : kEnding) {
    struct sigaction now {};
    // Left out of the set, an ignored signal is also none that Ends() accepts.
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&s->blocked_, sig);
  }
  if (children) {
    // Children must stay to be reaped, whatever the process inherited.
    struct sigaction reap {};
    reap.sa_handler = SIG_DFL;
    sigemptyset(&reap.sa_mask);
    sigaction(SIGCHLD, &reap, &s->oldChild_);
    sigaddset(&s->blocked_, SIGCHLD);
    s->children_ = true;
  }
  // Blocked before the descriptor opens, so that a signal in between stays pending for it.
  pthread_sigmask(SIG_BLOCK, &s->blocked_, &s->oldMask_);
  s->fd_ = signalfd(-1, &s->blocked_, SFD_NONBLOCK | SFD_CLOEXEC);
  if (s->fd_ < 0) {
    const int error = errno;  // for the caller's message
    s.reset();
    errno = error;
  }
  return s;
}

EndSignals::~EndSignals() {
  if (fd_ >= 0) {
    // Whatever stayed pending could act as soon as the old mask is back.
    while (Came()) {
    }
    close(fd_);
  }
  pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  if (children_) sigaction(SIGCHLD, &oldChild_, nullptr);
}

bool EndSignals::Ends(int signal) const {
  return signal > 0 && signal != SIGCHLD && sigismember(&blocked_, signal) == 1;
}

bool EndSignals::Came() {
  signalfd_siginfo info{};
  if (read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return false;
  taken_ = static_cast<int>(info.ssi_signo);
  return true;
}

}  // namespace drune::platform

/*
 * Catches X errors that would otherwise reach the previous handler, by default one that ends the
 * process. A trap swaps in a counting handler for its lifetime and compares the shared count with
 * the one it last saw, so traps must end in reverse order of their making.
 */
#include "backends/x11/x11_errors.h"

#include <atomic>

namespace drune::platform {

namespace {

// Xlib's handler takes no context: the count is the process's, like the handler.
std::atomic<unsigned long> refusals{0};

int CountRefusal(Display*, XErrorEvent*) {
  refusals.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

}  // namespace

std::string GrabRefusal(int answer) {
  switch (answer) {
    case AlreadyGrabbed: return "AlreadyGrabbed: another client holds it";
    case GrabFrozen: return "GrabFrozen: another client's grab keeps it frozen";
    case GrabNotViewable: return "GrabNotViewable: the saver's window is not viewable";
    case GrabInvalidTime: return "GrabInvalidTime: a later grab or focus change came first";
    default: return "answer " + std::to_string(answer);
  }
}

ErrorTrap::ErrorTrap() : previous_(XSetErrorHandler(CountRefusal)), seen_(refusals.load()) {}

ErrorTrap::~ErrorTrap() { XSetErrorHandler(previous_); }

bool ErrorTrap::Caught(Display* display) {
  XSync(display, False);
  return CaughtSoFar();
}

// Each refusal is reported once: from 3 seen to 5 now is true, and the next call, still at 5,
// false.
bool ErrorTrap::CaughtSoFar() {
  const unsigned long now = refusals.load();
  const bool caught = now != seen_;
  seen_ = now;
  return caught;
}

}  // namespace drune::platform

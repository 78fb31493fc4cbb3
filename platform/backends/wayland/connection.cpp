/*
 * Wraps a libwayland display and remembers its first failure in lost_, which is never cleared.
 * Reading comes in two halves, PrepareRead() and FinishRead(), so that a caller can poll other
 * descriptors between them; Pump() joins the two around a poll that does not wait.
 */
#include "backends/wayland/connection.h"

#include <sys/socket.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "core/wait.h"

namespace drune::platform {

std::unique_ptr<WaylandConnection> WaylandConnection::Connect(const std::string& name,
                                                              const std::string& runtimeDir,
                                                              std::string& error) {
  std::unique_ptr<WaylandConnection> c(new WaylandConnection());
  c->name_ = name.empty() ? "wayland-0" : name;
  // This only checks runtimeDir: wl_display_connect looks up XDG_RUNTIME_DIR itself.
  if (c->name_.front() != '/' && runtimeDir.empty()) {
    error = "cannot find the Wayland compositor '" + c->name_ + "': XDG_RUNTIME_DIR is not set";
    return nullptr;
  }
  c->display_ = wl_display_connect(c->name_.c_str());
  if (c->display_ == nullptr) {
    error = "cannot connect to the Wayland compositor '" + c->name_ + "': " + std::strerror(errno);
    return nullptr;
  }
  return c;
}

WaylandConnection::~WaylandConnection() {
  if (display_ != nullptr) wl_display_disconnect(display_);
}

int WaylandConnection::Fd() const { return wl_display_get_fd(display_); }

bool WaylandConnection::Flush() {
  while (!lost_ && wl_display_flush(display_) < 0) {
    // EAGAIN means the socket is full and worth another try; any other error is final. The
    // assignment yields true, so this returns false.
    if (errno != EAGAIN) return !(lost_ = true);
    pollfd p{Fd(), POLLOUT, 0};
    WaitFor({&p, 1}, 100);
  }
  return !lost_;
}

bool WaylandConnection::Pump() {
  if (!PrepareRead()) return false;
  if (!Flush()) {
    // A prepared read must be either read or cancelled, or other readers of the display would wait
    // for it.
    wl_display_cancel_read(display_);
    return false;
  }
  pollfd p{Fd(), POLLIN, 0};
  WaitFor({&p, 1}, 0);
  FinishRead(p.revents);
  return !lost_;
}

bool WaylandConnection::Roundtrip() {
  if (!lost_ && wl_display_roundtrip(display_) < 0) lost_ = true;
  return !lost_;
}

bool WaylandConnection::Dispatch() {
  if (!lost_ && wl_display_dispatch(display_) < 0) lost_ = true;
  return !lost_;
}

bool WaylandConnection::PrepareRead() {
  if (lost_) return false;
  // Preparing fails while events are still queued, so they are dispatched until none are left.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return !(lost_ = true);
  }
  return true;
}

void WaylandConnection::FinishRead(short revents) {
  // Readable data is taken even when the peer has hung up, so its last events are still handled.
  if ((revents & POLLIN) != 0) {
    if (wl_display_read_events(display_) < 0) lost_ = true;
  } else {
    wl_display_cancel_read(display_);
    if ((revents & (POLLERR | POLLHUP)) != 0) lost_ = true;
  }
  if (!lost_ && wl_display_dispatch_pending(display_) < 0) lost_ = true;
}

void WaylandConnection::Shutdown() { shutdown(Fd(), SHUT_RDWR); }

}  // namespace drune::platform

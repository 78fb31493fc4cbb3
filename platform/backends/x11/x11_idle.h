// How long an X display has gone without input, as its server counts it (the
// MIT screen-saver extension's idle time), over a connection of its own: what
// the idle watch asks once a second. The connection's loss is ours
// (x11_loss.h): the idle time is then none, instead of Xlib's exit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace drune::platform {

class X11IdleTime {
 public:
  // On the display named `displayName`; null and a one-line reason when it
  // cannot be opened or has no MIT-SCREEN-SAVER.
  static std::unique_ptr<X11IdleTime> Create(const std::string& displayName, std::string& error);
  ~X11IdleTime();
  X11IdleTime(const X11IdleTime&) = delete;
  X11IdleTime& operator=(const X11IdleTime&) = delete;

  // Milliseconds since the last input; none once the connection is lost.
  std::optional<std::uint32_t> Idle();

 private:
  struct X;
  explicit X11IdleTime(std::unique_ptr<X> x);
  std::unique_ptr<X> x_;
};

}  // namespace drune::platform

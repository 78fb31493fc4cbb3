// Whether the display shows anything at all: the X server's own screen saver
// or DPMS may blank it. The presenter asks before each show; while dark it
// shows nothing (x11/x11_blank.h watches an X display).
#pragma once

#include <cstdint>
#include <optional>

namespace drune::platform {

class DarkWatch {
 public:
  virtual ~DarkWatch() = default;
  // Whether the display shows nothing now (what came since read).
  virtual bool Dark(std::uint32_t now) = 0;
  // While dark: when to ask again, for a watch that must poll; nothing when
  // the news of the end comes by itself.
  virtual std::optional<std::uint32_t> DueAt() const = 0;
  // Input came, which ends a blanking: the next Dark() asks afresh.
  virtual void Woken(std::uint32_t now) { (void)now; }
};

}  // namespace drune::platform

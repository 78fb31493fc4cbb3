// The rate display (--fps): ticks per second, presents per second and the
// process's CPU load, in the screen's top-left corner over everything else.
// It is the Screen's overlay: just before each present it paints its box
// again through a painter where the picture under it changed, and once a
// second it measures anew, redraws the box and traces the figures
// ("rate ticks=100.0 presents=62.5 cpu=14").
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/backend.h"
#include "core/screen.h"
#include "core/trace.h"
#include "gfx/font.h"
#include "gfx/region.h"
#include "gfx/surface.h"
#include "user/timers.h"

namespace drune::platform {

class RateMeter final : public ScreenOverlay {
 public:
  RateMeter(Backend& backend, const Timers& timers, const Font& font, Trace& trace);

  void Paint(Screen& screen, const Region& changed) override;

  static constexpr std::uint32_t kSampleMs = 1000;
  static constexpr Point kCorner{8, 8};

 private:
  struct Sample {
    std::uint32_t at = 0;  // the backend's clock
    std::uint64_t ticks = 0;
    std::uint64_t presents = 0;
    std::chrono::steady_clock::time_point wall;
    std::chrono::nanoseconds cpu{0};
  };
  Sample Take() const;
  void Render(const std::string& ticks, const std::string& presents, const std::string& cpu);

  Backend& backend_;
  const Timers& timers_;
  const Font& font_;
  Trace& trace_;
  Sample last_;
  Surface box_;
  Rect where_;   // the box on the screen
  Region clip_;  // where_, as a painter's clip
  bool redraw_ = true;
};

}  // namespace drune::platform

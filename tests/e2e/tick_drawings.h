// Which ticks of the saver a shot of a real display shows: the rate display's
// trace lines say how many ticks came by when, and the headless platform
// draws the ticks of that stretch, one PNG each, to compare with; and when
// the trace saw what.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/xvfb.h"

namespace drune::e2e {

// A rate display's trace line: when (the run's clock), and per second over
// the time since the line before (a line comes with a present).
struct RateLine {
  long at = 0;
  double ticks = 0;
  double presents = 0;
};
std::vector<RateLine> RateLines(const std::filesystem::path& trace);
// Ticks so far at the last line at or before `at`.
double TicksUpTo(const std::vector<RateLine>& lines, long at);

// The run's clock at the first line holding `needle`; -1 when none does.
long FirstAt(const std::vector<std::string>& trace, const std::string& needle);
// How many blits the trace holds after `from` and before `to`.
long BlitsBetween(const std::vector<std::string>& trace, long from, long to);

// The headless drawings of ticks `from` to `to` of `/s` on a screen of this
// size, in `dir`.
class TickDrawings {
 public:
  TickDrawings(const std::filesystem::path& dir, int width, int height, int from, int to);
  // Why they could not be drawn; empty when they were.
  const std::string& Failure() const { return failure_; }
  // The ticks whose drawing `same` finds in `shot`, in order: one drawing can
  // stand for more than one tick (the tiles grow back through the sizes they
  // shrank by, and the picture holds).
  using Same = std::function<bool(const testing::Image& shot, const testing::Image& drawn)>;
  std::vector<int> Shown(const testing::Image& shot, const Same& same) const;

 private:
  std::filesystem::path dir_;
  int width_, height_, from_, to_;
  std::string failure_;
};

// Whether the saver went on by `most` ticks at most between two shots: some
// tick the first shows is followed by one the second shows, no later.
bool InStep(const std::vector<int>& before, const std::vector<int>& after, int most);
// "5593 5619", or "none".
std::string Listed(const std::vector<int>& ticks);

}  // namespace drune::e2e

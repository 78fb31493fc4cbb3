/*
 * Take() snapshots the clocks and the running counters, Paint() turns the difference between two
 * snapshots into rates, and Render() draws the new text into an off-screen box. Paint() then
 * copies the box to the screen. redraw_ links the two steps: Render() sets it, the copy clears it.
 */
#include "system/rate_meter.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "gfx/painter.h"

namespace drune::platform {

namespace {

constexpr int kPad = 4;
constexpr Pixel kInk = 0xFFFFFF;
constexpr Pixel kPaper = 0x000000;
const char* const kLabels[] = {"Ticks: ", "Presents: ", "CPU: "};

std::chrono::nanoseconds ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

std::string Fixed1(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

// Take() already runs in the initialiser list and reads backend_ and timers_, so both must stay
// declared before last_ in the class.
RateMeter::RateMeter(Backend& backend, const Timers& timers, const Font& font, Trace& trace)
    : backend_(backend), timers_(timers), font_(font), trace_(trace), last_(Take()) {
  // Wide enough for the longest figures, so the box never changes size.
  int width = 0;
  for (const char* label : kLabels) width = std::max(width, font_.TextWidth(std::string(label) + "9999.9/s"));
  const int height = 3 * font_.Height();
  box_ = Surface(width + 2 * kPad, height + 2 * kPad, kPaper);
  where_ = Rect{kCorner.x, kCorner.y, kCorner.x + box_.Width(), kCorner.y + box_.Height()};
  clip_.Set(where_);
  Render("-", "-", "-");
}

RateMeter::Sample RateMeter::Take() const {
  return {backend_.Now(), timers_.Fired(), backend_.Frames().Presents(), std::chrono::steady_clock::now(),
          ProcessCpu()};
}

void RateMeter::Render(const std::string& ticks, const std::string& presents,
                       const std::string& cpu) {
  box_.Fill(box_.Bounds(), kPaper);
  const Region all(box_.Bounds());
  Painter p(box_.Rows(), all);
  p.SetFont(&font_);
  const std::string lines[] = {kLabels[0] + ticks, kLabels[1] + presents, kLabels[2] + cpu};
  for (int i = 0; i < 3; ++i) p.Text(kPad, kPad + i * font_.Height(), lines[i], kInk);
  redraw_ = true;
}

void RateMeter::Paint(Screen& screen, const Region& changed) {
  const Sample now = Take();
  // Unsigned subtraction keeps the interval right even when the 32-bit millisecond clock wraps
  // between two samples.
  if (now.at - last_.at >= kSampleMs) {
    // Ticks and presents are divided by the backend's time, which may be virtual; 125 ticks in
    // 1250 ms give 100.0. CPU time is divided by real time instead.
    const double seconds = (now.at - last_.at) / 1000.0;
    const double wall = std::chrono::duration<double>(now.wall - last_.wall).count();
    const double ticks = static_cast<double>(now.ticks - last_.ticks) / seconds;
    const double presents = static_cast<double>(now.presents - last_.presents) / seconds;
    // 0.14 s of CPU in 1 s of wall time shows as 14; several busy threads can push it past 100.
    const double cpu = wall > 0 ? std::chrono::duration<double>(now.cpu - last_.cpu).count() / wall * 100 : 0;
    const std::string cpuText = std::to_string(static_cast<int>(cpu + 0.5));
    Render(Fixed1(ticks) + "/s", Fixed1(presents) + "/s", cpuText + "%");
    trace_.Event("rate", "ticks=" + Fixed1(ticks) + " presents=" + Fixed1(presents) +
                             " cpu=" + cpuText);
    last_ = now;
  }
  // Repainting beneath the box has overwritten it, so it must be copied again even when its
  // figures are unchanged.
  bool under = false;
  changed.ForEachIntersected(where_, [&](const Rect&) { under = true; });
  if (!redraw_ && !under) return;
  screen.Paint(clip_).Blit(where_, box_.Data(), box_.Width());
  redraw_ = false;
}

}  // namespace drune::platform

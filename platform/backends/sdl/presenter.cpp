/*
 * Copies changed parts of the screen into an output at once but puts them on the display at a
 * limited pace. Present hands the pixels to the output and notes their areas in held_; Show passes
 * those areas on once spacing_ has elapsed, then clears them. Areas that come too early stay in
 * held_ for a later Show.
 */
#include "backends/sdl/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "backends/sdl/texture_output.h"
#include "backends/sdl/x11_shm_output.h"

namespace drune::platform {

namespace {

// More held rectangles than this are shown as their bounds.
constexpr std::size_t kMaxHeldRects = 32;
// A show may take this share of the time between shows: one in four.
constexpr std::int64_t kSlowShowFactor = 4;

// One refresh of the display, kIntervalMs when it does not say.
std::uint32_t RefreshInterval(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  // An unknown rate, which SDL reports as 0, is caught here before the division; 75 Hz gives 13
  // ms.
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate < 24)
    return SdlPresenter::kIntervalMs;
  return static_cast<std::uint32_t>(1000 / mode.refresh_rate);
}

}  // namespace

SdlPresenter::SdlPresenter(std::unique_ptr<PresentOutput> output, std::uint32_t interval)
    : output_(std::move(output)), interval_(interval), spacing_(interval) {
  held_.Set(Bounds());  // the first show puts the whole (black) screen up
}

SdlPresenter::~SdlPresenter() = default;

std::unique_ptr<SdlPresenter> SdlPresenter::Create(SDL_Window* window, PresentPath path,
                                                   std::string& error) {
  std::unique_ptr<PresentOutput> output;
  const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  if (path == PresentPath::Shm || (path == PresentPath::Auto && x11)) {
    // Under Auto a failure here is not final: the texture output is tried next, with the error
    // cleared.
    output = X11ShmOutput::Create(window, error);
    if (!output && path == PresentPath::Shm) return nullptr;
  }
  if (!output) {
    error.clear();
    output = TextureOutput::Create(window, error);
    if (!output) return nullptr;
  }
  return std::unique_ptr<SdlPresenter>(new SdlPresenter(std::move(output), RefreshInterval(window)));
}

void SdlPresenter::DeviceReset() {
  // Only marks the loss, as there is no screen at hand to copy from; the next Present takes the
  // whole of it.
  if (output_->Reset()) needFull_ = true;
}

void SdlPresenter::Present(const Surface& screen, std::span<const Rect> changed,
                           std::uint32_t now) {
  // Limits copies to the area that screen and output share.
  const Rect all = screen.Bounds().Intersect(Bounds());
  auto take = [&](const Rect& area) {
    const Rect r = area.Intersect(all);
    if (r.Empty()) return;
    // The pixels are taken even where held_ already covers the area, since they may have changed
    // again since.
    output_->Take(screen, r);
    if (!held_.Covers(r)) held_.Add(r);
  };
  if (needFull_) {
    take(all);
    needFull_ = false;
  } else {
    for (const Rect& r : changed) take(r);
  }
  if (held_.Count() > kMaxHeldRects) held_.Set(held_.Bounds());
  Show(now, false);
}

void SdlPresenter::Show(std::uint32_t now, bool force) {
  if (held_.Empty()) return;
  // The unsigned difference survives the clock wrapping: from 4294967290 to 10 is 16 ms. The first
  // show does not wait.
  if (!force && shown_ && now - lastShown_ < spacing_) return;
  const auto start = std::chrono::steady_clock::now();
  // Timed so that a slow display stretches the spacing: a show of 10 ms makes it 40, while one of
  // 3 ms gives 12 and leaves a 16 ms interval in force.
  output_->Show(held_.Rects());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  spacing_ = std::max(interval_, static_cast<std::uint32_t>(kSlowShowFactor * took.count()));
  held_.Clear();
  shown_ = true;
  // The caller's time from before the show, so the spacing runs from start to start.
  lastShown_ = now;
  ++presents_;
}

}  // namespace drune::platform

#include "backends/present/presenter.h"

#include <algorithm>
#include <chrono>

namespace drune::platform {

namespace {

// More held rectangles than this are shown as their bounds.
constexpr std::size_t kMaxHeldRects = 32;
// A show may take this share of the time between shows: one in four.
constexpr std::int64_t kSlowShowFactor = 4;

}  // namespace

Presenter::Presenter(std::unique_ptr<PresentOutput> output, std::uint32_t interval)
    : output_(std::move(output)), interval_(interval), spacing_(interval) {
  held_.Set(Bounds());  // the first show puts the whole (black) screen up
}

Presenter::~Presenter() = default;

void Presenter::DeviceReset() {
  if (output_->Reset()) needFull_ = true;
}

void Presenter::Present(const Surface& screen, std::span<const Rect> changed, std::uint32_t now) {
  const Rect all = screen.Bounds().Intersect(Bounds());
  auto take = [&](const Rect& area) {
    const Rect r = area.Intersect(all);
    if (r.Empty()) return;
    output_->Take(screen, r);
    held_.Add(r);
  };
  if (needFull_) {
    take(all);
    needFull_ = false;
  } else {
    for (const Rect& r : changed) take(r);
  }
  held_.Cap(kMaxHeldRects);
  Show(now, false);
}

bool Presenter::Showable(std::uint32_t now) {
  return !dark_ && SlotOver(now) && output_->Ready();
}

bool Presenter::Due(std::uint32_t now) {
  asked_ = !Showable(now);
  return !asked_;
}

bool Presenter::BecameDue(std::uint32_t now) {
  if (!asked_ || !Showable(now)) return false;
  asked_ = false;
  return true;
}

std::optional<std::uint32_t> Presenter::WakeAt() {
  if ((held_.Empty() && !asked_) || dark_) return std::nullopt;
  if (!output_->Ready()) return output_->ReadyAt();
  return DueAt();
}

void Presenter::Show(std::uint32_t now, bool force) {
  if (held_.Empty()) return;
  if (!force && !Showable(now)) return;
  const auto start = std::chrono::steady_clock::now();
  output_->Show(held_.Rects());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // One show a refresh, counted in the refresh it falls in: a show the loop
  // came to late (busy with a tick) does not push back every one after it.
  // One a whole refresh late, or forced early, starts the count afresh.
  const auto late = static_cast<std::int32_t>(now - DueAt());
  slot_ = shown_ && late >= 0 && late < static_cast<std::int32_t>(spacing_) ? DueAt() : now;
  spacing_ = std::max(interval_, static_cast<std::uint32_t>(kSlowShowFactor * took.count()));
  held_.Clear();
  shown_ = true;
  ++presents_;
}

}  // namespace drune::platform

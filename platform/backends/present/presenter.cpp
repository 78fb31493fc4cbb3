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

Presenter::Presenter(std::unique_ptr<PresentOutput> output, Clock now, std::uint32_t interval)
    : output_(std::move(output)), now_(std::move(now)), interval_(interval), spacing_(interval) {
  held_.Set(Bounds());  // the first show puts the whole (black) screen up
}

Presenter::~Presenter() = default;

void Presenter::SetOutput(std::unique_ptr<PresentOutput> output) {
  output_ = std::move(output);
  needFull_ = false;
  held_.Set(Bounds());
}

void Presenter::DeviceReset() {
  if (output_ && output_->Reset()) needFull_ = true;
}

void Presenter::Present(const Surface& screen, std::span<const Rect> changed) {
  if (!output_) return;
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
  ShowAt(now_(), false);
}

bool Presenter::Showable(std::uint32_t now) {
  dark_ = watch_ != nullptr && watch_->Dark(now);
  return !dark_ && SlotOver(now) && Ready();
}

bool Presenter::PresentDue() {
  asked_ = !Showable(now_());
  return !asked_;
}

bool Presenter::BecameDue() {
  if (!asked_ && !dark_) return false;
  const bool wasDark = dark_;
  const bool showable = Showable(now_());
  if (showable) asked_ = false;
  return showable || (wasDark && !dark_);
}

bool Presenter::Dark() {
  dark_ = watch_ != nullptr && watch_->Dark(now_());
  return dark_;
}

void Presenter::Woken() {
  if (!dark_ || watch_ == nullptr) return;
  const std::uint32_t now = now_();
  watch_->Woken(now);
  dark_ = watch_->Dark(now);
  if (!dark_) held_.Set(Bounds());
}

std::optional<std::uint32_t> Presenter::WakeAt() {
  if (dark_ && watch_ != nullptr) return watch_->DueAt();
  if ((held_.Empty() && !asked_) || !output_) return std::nullopt;
  if (!output_->Ready()) return output_->ReadyAt();
  return DueAt();
}

void Presenter::Show(bool force) { ShowAt(now_(), force); }

void Presenter::ShowAt(std::uint32_t now, bool force) {
  if (held_.Empty() || !output_) return;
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

/*
 * Spreads one screen over several outputs by clipping each rectangle to the part an output shows.
 * Take and Show skip outputs the change does not touch, whereas Ready waits for all of them. The
 * overall size is measured again whenever the parts move.
 */
#include "backends/sdl/split_output.h"

#include <algorithm>

namespace drune::platform {

SplitOutput::SplitOutput(std::vector<std::unique_ptr<PartOutput>> parts) : parts_(std::move(parts)) {
  Measure();
}

void SplitOutput::Measure() {
  size_ = {};
  // Parts {0,0,1920,1080} and {1920,0,3200,1024} give 3200 by 1080.
  for (const auto& p : parts_)
    size_ = {std::max(size_.x, p->Part().right), std::max(size_.y, p->Part().bottom)};
}

bool SplitOutput::Place(std::span<const Rect> parts) {
  bool placed = parts.size() == parts_.size();
  for (std::size_t i = 0; i < parts_.size() && i < parts.size(); ++i)
    placed = parts_[i]->Place(parts[i]) && placed;
  Measure();
  return placed;
}

std::string SplitOutput::Name() const { return parts_.front()->Name(); }

void SplitOutput::Take(const Surface& screen, const Rect& r) {
  for (const auto& p : parts_) {
    const Rect in = r.Intersect(p->Part());
    if (!in.Empty()) p->Take(screen, in);
  }
}

bool SplitOutput::Ready() {
  // A picture goes to all of them at once, so that none shows a later one.
  return std::all_of(parts_.begin(), parts_.end(), [](const auto& p) { return p->Ready(); });
}

void SplitOutput::Show(std::span<const Rect> rects) {
  std::vector<Rect> in;
  for (const auto& p : parts_) {
    in.clear();
    for (const Rect& r : rects)
      if (const Rect c = r.Intersect(p->Part()); !c.Empty()) in.push_back(c);
    if (!in.empty()) p->Show(in);
  }
}

bool SplitOutput::Reset() {
  bool again = false;
  // Reset comes first in the `||`, so every output is reset even once one has returned true.
  for (const auto& p : parts_) again = p->Reset() || again;
  return again;
}

}  // namespace drune::platform

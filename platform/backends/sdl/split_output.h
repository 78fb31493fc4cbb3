// One screen shown by several outputs, each its own part of it (a window on
// each display): what changed goes to the outputs whose part it touches.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backends/present/present_output.h"

namespace drune::platform {

// An output showing one part of the screen (screen pixels), which may move
// and change size.
class PartOutput : public PresentOutput {
 public:
  virtual const Rect& Part() const = 0;
  // From now on it shows `part`, black until given its pixels; false when it
  // cannot hold that part (it then shows nothing).
  virtual bool Place(const Rect& part) = 0;
};

class SplitOutput final : public PresentOutput {
 public:
  // At least one; the screen reaches to the parts' right and bottom edges.
  explicit SplitOutput(std::vector<std::unique_ptr<PartOutput>> parts);

  // Each output shows its part of `parts` (as many as there are outputs) from
  // now on; false when one cannot.
  bool Place(std::span<const Rect> parts);

  int Width() const override { return size_.x; }
  int Height() const override { return size_.y; }
  // The first part's name.
  std::string Name() const override;
  void Take(const Surface& screen, const Rect& r) override;
  bool Ready() override;
  void Show(std::span<const Rect> rects) override;
  bool Reset() override;

 private:
  void Measure();

  std::vector<std::unique_ptr<PartOutput>> parts_;
  Point size_;
};

}  // namespace drune::platform

// One screen shown by several outputs, each its own part of it (a window on
// each display): what changed goes to the outputs whose part it touches.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backends/present/frame_pacing.h"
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
  // Where the compositor paces it with frame callbacks (SDL on Wayland): the
  // one it waits for, on SDL's clock (SDL_GetTicks); none elsewhere.
  virtual std::optional<FrameWait> Frame() const { return std::nullopt; }
  // Whether its next Show asks a new callback (frame_pacing.h: AsksFrame).
  virtual void AskFrame(bool ask) { (void)ask; }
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

  // The parts' frame waits, reused; empty where none is paced.
  std::span<const FrameWait> Waits();

  std::vector<std::unique_ptr<PartOutput>> parts_;
  std::vector<FrameWait> waits_;
  Point size_;
};

}  // namespace drune::platform

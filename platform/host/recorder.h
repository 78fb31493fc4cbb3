// --record: the run as an animated image, a frame every 1/fps second of the
// backend's clock, taken by the message pump when the frame's time comes, and
// the last one when the run ends (so it is the end's screenshot). Each frame
// keeps only the rectangle that changed since the one before; an unchanged
// frame lengthens the one before. A frame is written once the next one is
// taken (its delay known then), so memory holds one previous frame and the
// pending rectangle, whatever the run's length.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/screen.h"
#include "files/output_stream.h"
#include "gfx/animation.h"
#include "gfx/surface.h"
#include "host/options.h"
#include "user/message_pump.h"

namespace drune::host {

// The frames, their rectangles and delays, over any writer: what Recorder
// does with the screen, kept apart so that it can be tested without one.
class FrameSequence {
 public:
  // `fps` frames a second from `start`, a time of the clock, `width` by
  // `height` (a screen of another size later is cut or keeps the rest).
  FrameSequence(platform::AnimationWriter& writer, int width, int height, unsigned fps,
                std::uint32_t start);

  // The time of the next frame.
  std::uint32_t Due() const;
  // `now` has come (at or after Due()): the frame of the latest time due.
  bool Take(const platform::Surface& screen, std::uint32_t now);
  // The run ends at `now`: the last frame, shown for one frame's time.
  bool Finish(const platform::Surface& screen, std::uint32_t now);

 private:
  std::uint32_t SlotTime(std::uint64_t slot) const;
  bool Capture(const platform::Surface& screen, std::uint32_t at);

  platform::AnimationWriter& writer_;
  unsigned fps_;
  std::uint32_t start_;
  std::uint64_t next_ = 0;       // the slot of the next frame
  platform::Surface shown_;      // what the frames so far show
  bool any_ = false;             // a frame is pending
  platform::Rect pending_;       // the pending frame's rectangle of shown_
  std::uint32_t pendingAt_ = 0;  // and its time
};

class Recorder final : public platform::ClockHook {
 public:
  // Starts on `out` (already open) for the screen's size.
  Recorder(platform::Screen& screen, std::unique_ptr<platform::OutputStream> out,
           RecordFormat format, unsigned fps, std::uint32_t start);

  std::optional<std::uint32_t> Due() const override;
  void Run(std::uint32_t now) override;
  // The last frame, and the file finished and put in place; false with `error`
  // (the reason) when anything of it could not be written.
  bool Finish(std::uint32_t now, std::string& error);

 private:
  platform::Screen& screen_;
  std::unique_ptr<platform::OutputStream> out_;
  std::unique_ptr<platform::AnimationWriter> writer_;
  FrameSequence frames_;
  bool failed_ = false;
};

}  // namespace drune::host

// Putting frames on the display. The changed rectangles gather until the next
// show, which comes at most once a refresh of the display (about 60 a second;
// a show late for its refresh still counts in it) and only when something
// changed; a frame held back is
// shown when its time comes, never dropped. A show that blocks for long (a
// renderer without a GPU) spaces the next ones out, so that showing takes at
// most a quarter of the time and the timers keep the rest. While the display
// shows nothing (Dark) or the output is not ready, nothing is shown, and Due()
// tells the Screen so, which then keeps its changes until a show goes out.
// Where the pictures go is an output (present_output.h): X11 shared memory,
// SDL's renderer, or a compositor's buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "backends/present/present_output.h"
#include "gfx/geometry.h"
#include "gfx/region.h"
#include "gfx/surface.h"

namespace drune::platform {

class Presenter {
 public:
  // About one refresh of a 60 Hz display: a 100 Hz redraw shows every other
  // frame or so, and a slow display leaves the timers their time.
  static constexpr std::uint32_t kIntervalMs = 16;

  // `interval`: one refresh of the display, in milliseconds; 0 where the
  // output paces shows itself (Ready).
  Presenter(std::unique_ptr<PresentOutput> output, std::uint32_t interval = kIntervalMs);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The output's size in pixels: the screen.
  int Width() const { return output_->Width(); }
  int Height() const { return output_->Height(); }
  std::string OutputName() const { return output_->Name(); }
  std::optional<PixelRows> Framebuffer() { return output_->Framebuffer(); }
  void BeginDraw() { output_->BeginDraw(); }

  // Takes the changed parts of the frame, and shows it when its time has come.
  void Present(const Surface& screen, std::span<const Rect> changed, std::uint32_t now);
  // Shows a held frame once its time has come (`force`: now).
  void Show(std::uint32_t now, bool force);
  // When a held frame is due; nothing when none is held.
  bool Pending() const { return !held_.Empty(); }
  // The output takes a picture now (see PresentOutput::Ready).
  bool Ready() const { return output_->Ready(); }
  std::uint32_t DueAt() const { return slot_ + spacing_; }

  // Whether a show now would go out: the refresh of the last one is over, the
  // output takes a picture (Ready) and the display shows one (not Dark). A
  // false answer is remembered, so that the wait can end once it holds.
  bool Due(std::uint32_t now);
  // After Due() answered false: true, once, when a show would go out now.
  bool BecameDue(std::uint32_t now);
  // When the backend's wait should end for the presenter: the time of a held
  // frame, or of the refresh a false Due() waits for, or when the output gets
  // ready by the clock alone; nothing while only the output (Ready) or the
  // display (SetDark) can tell, or nothing waits.
  std::optional<std::uint32_t> WakeAt();
  // The display shows nothing (the X server's own saver, monitors powered
  // down): no show goes out but forced ones, and the changes are held.
  void SetDark(bool dark) { dark_ = dark; }
  bool Dark() const { return dark_; }
  // The window was uncovered: show the frame again.
  void Exposed() { held_.Set(Bounds()); }
  // The renderer lost its pictures: the next Present gives it the whole screen.
  void DeviceReset();
  // Pictures shown so far.
  std::uint64_t Presents() const { return presents_; }

 private:
  Rect Bounds() const { return {0, 0, Width(), Height()}; }
  bool SlotOver(std::uint32_t now) const { return !shown_ || now - slot_ >= spacing_; }
  // A show now would go out: the display shows, the refresh is over, the output ready.
  bool Showable(std::uint32_t now);

  std::unique_ptr<PresentOutput> output_;
  std::uint32_t interval_;
  std::uint32_t spacing_;    // from one show to the next: the interval, or more after a slow show
  Region held_;              // changed since the last show
  bool needFull_ = false;    // the output lost its picture; the next Present sends all of it
  bool shown_ = false;
  bool dark_ = false;
  bool asked_ = false;       // Due() answered false since it last held
  std::uint32_t slot_ = 0;  // when the refresh of the last show began
  std::uint64_t presents_ = 0;
};

}  // namespace drune::platform

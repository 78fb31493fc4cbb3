// Putting frames on the display: the frame target of every displaying
// backend, which the Screen draws and presents through directly. The changed
// rectangles gather until the next show, which comes at most once a refresh
// of the display (about 60 a second; a show late for its refresh still
// counts in it) and only when something changed; a frame held back is shown
// when its time comes, never dropped. A show that blocks for long (a
// renderer without a GPU) spaces the next ones out, so that showing takes at
// most a quarter of the time and the timers keep the rest. While the display
// shows nothing (its dark watch says so) or the output is not ready, nothing
// is shown, and PresentDue() tells the Screen so, which then keeps its
// changes until a show goes out; while dark the timers stand still too
// (Dark()), and the wait wakes only for what ends the dark: the watch's
// news, input, or its rare check. Where the pictures go is an output
// (present_output.h): X11 shared memory, SDL's renderer, or a compositor's
// buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "backends/present/dark_watch.h"
#include "backends/present/present_output.h"
#include "core/frame_target.h"
#include "gfx/geometry.h"
#include "gfx/region.h"
#include "gfx/surface.h"

namespace drune::platform {

class Presenter final : public FrameTarget {
 public:
  // About one refresh of a 60 Hz display: a 100 Hz redraw shows every other
  // frame or so, and a slow display leaves the timers their time.
  static constexpr std::uint32_t kIntervalMs = 16;
  // The backend's clock, in milliseconds.
  using Clock = std::function<std::uint32_t()>;

  // `interval`: one refresh of the display, in milliseconds; 0 where the
  // output paces shows itself (Ready).
  Presenter(std::unique_ptr<PresentOutput> output, Clock now,
            std::uint32_t interval = kIntervalMs);
  // The pictures go to `output` from now on (the screen changed size), the
  // whole frame first; the pacing and the count go on. None: nowhere, and no
  // present is due, until another comes.
  void SetOutput(std::unique_ptr<PresentOutput> output);
  ~Presenter() override;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The output's size in pixels: the screen.
  int Width() const { return output_ ? output_->Width() : 0; }
  int Height() const { return output_ ? output_->Height() : 0; }
  std::string OutputName() const { return output_ ? output_->Name() : ""; }
  // What tells whether the display shows anything (not owned; it must
  // outlive the presenter or be unset); none: it always does.
  void WatchDark(DarkWatch* watch) { watch_ = watch; }

  // The frame target's side.
  std::optional<PixelRows> BeginDraw(std::span<const Rect> covered) override {
    return output_ ? output_->BeginDraw(covered) : std::nullopt;
  }
  // Whether a show now would go out: the refresh of the last one is over, the
  // output takes a picture (Ready) and the display shows one (not dark). A
  // false answer is remembered, so that the wait can end once it holds.
  bool PresentDue() override;
  // Takes the changed parts of the frame, and shows it when its time has come.
  void Present(const Surface& screen, std::span<const Rect> changed) override;
  // Pictures shown so far.
  std::uint64_t Presents() const override { return presents_; }

  // The backend's wait's side.
  // Shows a held frame once its time has come (`force`: now).
  void Show(bool force);
  // When a held frame is due; nothing when none is held.
  bool Pending() const { return !held_.Empty(); }
  // The output takes a picture now (see PresentOutput::Ready).
  bool Ready() const { return output_ && output_->Ready(); }
  std::uint32_t DueAt() const { return slot_ + spacing_; }
  // After PresentDue() answered false: true, once, when a show would go out
  // now; and once when the display shows again after it was dark.
  bool BecameDue();
  // When the backend's wait should end for the presenter: the time of a held
  // frame, or of the refresh a false PresentDue() waits for, or when the
  // output gets ready by the clock alone, or while dark when the watch asks
  // again; nothing while only the output (Ready) or the watch's own news can
  // tell, or nothing waits.
  std::optional<std::uint32_t> WakeAt();
  // Whether the display shows nothing now (the watch asked).
  bool Dark() override;
  // Input came: the watch asks again; once lit, the whole frame goes out at
  // the next show (the display may have lost it, and a compositor's outputs
  // are asked for their frames anew).
  void Woken() override;
  // The window was uncovered, or the output is another: show the frame again.
  void Exposed() { held_.Set(Bounds()); }
  // The renderer lost its pictures: the next Present gives it the whole screen.
  void DeviceReset();

 private:
  Rect Bounds() const { return {0, 0, Width(), Height()}; }
  bool SlotOver(std::uint32_t now) const { return !shown_ || now - slot_ >= spacing_; }
  // A show now would go out: the display shows, the refresh is over, the output ready.
  bool Showable(std::uint32_t now);
  void ShowAt(std::uint32_t now, bool force);

  std::unique_ptr<PresentOutput> output_;
  Clock now_;
  DarkWatch* watch_ = nullptr;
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

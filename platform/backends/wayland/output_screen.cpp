/*
 * Carries the presenter's draws and shows to the outputs' surfaces. Adopt makes the frames for a
 * layout and ties each output to its piece of them; from then on the presenter works through
 * ScreenOutput, taking writable rows from BeginDraw and handing the changed rectangles to Show,
 * which commits a buffer on each laid-out surface. When the next show may go out is worked out
 * afresh from the outputs' frame callbacks each time it is asked, unless retry_ overrides them.
 */
#include "backends/wayland/output_screen.h"

#include <wayland-client.h>

#include <algorithm>

#include "backends/wayland/connection.h"
#include "backends/wayland/outputs.h"

namespace drune::platform {

// The presenter's side of the outputs' surfaces.
class ScreenOutput final : public PresentOutput {
 public:
  explicit ScreenOutput(OutputScreen& s) : s_(s) {}
  int Width() const override { return s_.layout_.width; }
  int Height() const override { return s_.layout_.height; }
  std::string Name() const override { return "wl-shm"; }
  std::optional<PixelRows> BeginDraw(std::span<const Rect> covered) override {
    // There are no frames before the first Adopt and after Release; the presenter then gets no
    // rows, and Show below does nothing.
    if (!s_.frames_) return std::nullopt;
    s_.MakeWritable(covered);
    return s_.frames_->Rows();
  }
  void Show(std::span<const Rect> rects) override {
    if (s_.frames_) s_.Show(rects);
  }
  bool Ready() override { return s_.Ready(); }
  std::optional<std::uint32_t> ReadyAt() override { return s_.ReadyAt(); }

 private:
  OutputScreen& s_;
};

// The presenter's dark watch: the outputs' frame callbacks; their coming is
// news enough, so it never asks by the clock.
class ScreenDark final : public DarkWatch {
 public:
  explicit ScreenDark(OutputScreen& s) : s_(s) {}
  bool Dark(std::uint32_t now) override { return s_.Dark(now); }
  std::optional<std::uint32_t> DueAt() const override { return std::nullopt; }
  // While retry_ is set, Ready answers true and Dark false whatever the callbacks say; the next
  // Show clears it.
  void Woken(std::uint32_t) override { s_.retry_ = true; }

 private:
  OutputScreen& s_;
};

OutputScreen::OutputScreen(WaylandConnection& connection, WaylandOutputs& outputs,
                       wl_shm* shm, std::function<std::uint32_t()> now)
    : connection_(connection), outputs_(outputs), shm_(shm), now_(std::move(now)),
      dark_(std::make_unique<ScreenDark>(*this)),
      presenter_(std::make_unique<ScreenOutput>(*this), now_, 0) {
  presenter_.WatchDark(dark_.get());
}

OutputScreen::~OutputScreen() = default;

bool OutputScreen::Adopt(const ScreenLayout& next, std::string& error) {
  // Made before anything is replaced, so that on failure the old frames, layout and pieces all
  // still fit together.
  std::unique_ptr<ShmFrames> made =
      ShmFrames::Create(shm_, next.width, next.height, next.rects, error);
  if (!made) return false;
  frames_ = std::move(made);
  layout_ = next;
  laidOut_.clear();
  for (const auto& o : outputs_.all()) {
    // The size before the push is the index: the first output gets piece 0 and rects[0], the
    // second piece 1 and rects[1]. So `next` needs a rectangle for each output in outputs_.all(),
    // in the same order.
    o->piece = laidOut_.size();
    o->rect = layout_.rects[laidOut_.size()];
    laidOut_.push_back(o.get());
  }
  presenter_.Exposed();
  return true;
}

void OutputScreen::Release() { frames_.reset(); }

// laidOut_ holds plain pointers, so this has to run before the output's record is destroyed.
void OutputScreen::Drop(const WaylandOutput* output) { std::erase(laidOut_, output); }

bool OutputScreen::Shown() const {
  // all_of is true of an empty list, hence the separate test: with no outputs, nothing is shown.
  return !laidOut_.empty() && std::all_of(laidOut_.begin(), laidOut_.end(), [](const WaylandOutput* o) {
           return o->surface.frame.Came();
         });
}

std::vector<Rect> OutputScreen::Monitors() const {
  std::vector<Rect> rects;
  for (const WaylandOutput* o : laidOut_) rects.push_back(o->rect);
  return rects;
}

std::optional<Point> OutputScreen::Place(wl_surface* surface, double x, double y) const {
  const WaylandOutput* over = outputs_.OfSurface(surface);
  if (over == nullptr || layout_.width <= 0 || layout_.height <= 0) return std::nullopt;
  return OnScreen({over->rect.left, over->rect.top}, layout_.factor, x, y, layout_.width,
                  layout_.height);
}

std::span<const FrameWait> OutputScreen::Waits() {
  // The span returned looks into waits_, so it holds only until the next call.
  waits_.clear();
  for (const auto& o : outputs_.all()) waits_.push_back(o->surface.frame.Wait());
  return waits_;
}

bool OutputScreen::Dark(std::uint32_t now) { return !retry_ && FramesStalled(Waits(), now); }

bool OutputScreen::Ready() { return retry_ || FramesReady(Waits(), now_()); }

std::optional<std::uint32_t> OutputScreen::ReadyAt() {
  return retry_ ? now_() : FramesReadyAt(Waits(), now_());
}

void OutputScreen::Acknowledge() {
  for (const auto& o : outputs_.all()) {
    // A new size is acknowledged with the first buffer of that size: until the
    // layout follows, the buffers committed are the old size's.
    if (o->rect.Width() != o->surface.width * layout_.factor ||
        o->rect.Height() != o->surface.height * layout_.factor)
      continue;
    o->surface.Acknowledge();
  }
}

void OutputScreen::Show(std::span<const Rect> rects) {
  // Comes before the commits, because an acknowledgement takes effect with the commit that follows
  // it.
  Acknowledge();
  const std::uint32_t now = now_();
  // Taken once, ahead of the loop, so that each output is committed against the same waits and
  // time, whatever an earlier commit did to its own callback.
  const std::span<const FrameWait> before = Waits();
  for (WaylandOutput* o : laidOut_) {
    OutputSurface& s = o->surface;
    if (s.surface == nullptr || !o->piece) continue;
    CommitFrame(s.surface, layout_.factor, frames_->Attach(*o->piece), rects, o->rect, s.frame,
                before, now);
  }
  frames_->Shown(rects);
  connection_.Flush();
  retry_ = false;
}

void OutputScreen::MakeWritable(std::span<const Rect> covered) {
  frames_->MakeWritable(connection_, covered);
}

}  // namespace drune::platform

/*
 * Shows one presenter's picture on the lock surface of every output. Adopt must succeed first: it
 * makes the shared frames and gives each output its rectangle and piece. The presenter then asks
 * Ready, draws into the rows BeginDraw returns and calls Show, which attaches, damages and commits
 * each output's piece. Frame callbacks coming back set the pace through Waits, while retry_
 * overrides that pace until the next Show.
 */
#include "backends/wayland/lock_screen.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>

#include "backends/wayland/connection.h"
#include "backends/wayland/outputs.h"
#include "backends/wayland/session_lock.h"

namespace drune::platform {

// The presenter's side of the lock surfaces.
class LockOutput final : public PresentOutput {
 public:
  explicit LockOutput(LockScreen& s) : s_(s) {}
  int Width() const override { return s_.layout_.width; }
  int Height() const override { return s_.layout_.height; }
  std::string Name() const override { return "wl-shm"; }
  std::optional<PixelRows> BeginDraw(std::span<const Rect> covered) override {
    if (!s_.frames_) return std::nullopt;
    // Must precede Rows, since it may move drawing to another frame.
    s_.MakeWritable(covered);
    return s_.frames_->Rows();
  }
  void Show(std::span<const Rect> rects) override {
    if (s_.frames_) s_.Show(rects);
  }
  bool Ready() override { return s_.Ready(); }
  std::optional<std::uint32_t> ReadyAt() override { return s_.ReadyAt(); }

 private:
  LockScreen& s_;
};

// The presenter's dark watch: the outputs' frame callbacks; their coming is
// news enough, so it never asks by the clock.
class LockDark final : public DarkWatch {
 public:
  explicit LockDark(LockScreen& s) : s_(s) {}
  bool Dark(std::uint32_t now) override { return s_.Dark(now); }
  std::optional<std::uint32_t> DueAt() const override { return std::nullopt; }
  // From here Ready answers true and Dark false, whatever callbacks are outstanding, until a Show
  // has committed.
  void Woken(std::uint32_t) override { s_.retry_ = true; }

 private:
  LockScreen& s_;
};

LockScreen::LockScreen(WaylandConnection& connection, SessionLock& lock, WaylandOutputs& outputs,
                       wl_shm* shm, std::function<std::uint32_t()> now)
    : connection_(connection), lock_(lock), outputs_(outputs), shm_(shm), now_(std::move(now)),
      dark_(std::make_unique<LockDark>(*this)),
      presenter_(std::make_unique<LockOutput>(*this), now_, 0) {
  presenter_.WatchDark(dark_.get());
}

LockScreen::~LockScreen() = default;

// The new frames are made before anything is replaced, so a failure leaves the old frames and
// layout in use. `next` must hold a rectangle for each output, in the order of outputs_.all(),
// because they are matched by index.
bool LockScreen::Adopt(const ScreenLayout& next, std::string& error) {
  std::unique_ptr<ShmFrames> made =
      ShmFrames::Create(shm_, next.width, next.height, next.rects, error);
  if (!made) return false;
  frames_ = std::move(made);
  layout_ = next;
  laidOut_.clear();
  for (const auto& o : outputs_.all()) {
    // The size before the push is this output's index: 0 for the first, 1 for the second.
    o->piece = laidOut_.size();
    o->rect = layout_.rects[laidOut_.size()];
    laidOut_.push_back(o.get());
  }
  // Comes last, when the frames, the layout and the outputs' pieces agree.
  presenter_.Exposed();
  return true;
}

// Without frames BeginDraw gives nothing and the presenter's Show does nothing, until the next
// Adopt.
void LockScreen::Release() { frames_.reset(); }

// laidOut_ holds raw pointers, so an output has to be dropped before it is destroyed. The others
// keep their pieces, which are stored in them and not taken from their position here.
void LockScreen::Drop(const WaylandOutput* output) { std::erase(laidOut_, output); }

bool LockScreen::Shown() const {
  // all_of is true for an empty list, so having no outputs is ruled out first.
  return !laidOut_.empty() &&
         std::all_of(laidOut_.begin(), laidOut_.end(), [](const WaylandOutput* o) { return o->lock.shown; });
}

std::vector<Rect> LockScreen::Monitors() const {
  std::vector<Rect> rects;
  for (const WaylandOutput* o : laidOut_) rects.push_back(o->rect);
  return rects;
}

std::optional<Point> LockScreen::Place(wl_surface* surface, double x, double y) const {
  const WaylandOutput* over = outputs_.OfSurface(surface);
  const int width = layout_.width, height = layout_.height, factor = layout_.factor;
  if (over == nullptr || width <= 0 || height <= 0) return std::nullopt;
  // With factor 2 and an output starting at 3840, x = 10.25 gives 3840 + floor(20.5) = 3860.
  const int px = over->rect.left + static_cast<int>(std::floor(x * factor));
  const int py = over->rect.top + static_cast<int>(std::floor(y * factor));
  return Point{std::clamp(px, 0, width - 1), std::clamp(py, 0, height - 1)};
}

// The span views waits_, which the next call refills; a caller must be done with one result before
// asking again.
std::span<const FrameWait> LockScreen::Waits() {
  waits_.clear();
  for (const auto& o : outputs_.all()) waits_.push_back({o->lock.frame != nullptr, o->lock.frameAsked});
  return waits_;
}

bool LockScreen::Dark(std::uint32_t now) { return !retry_ && FramesStalled(Waits(), now); }

bool LockScreen::Ready() { return retry_ || FramesReady(Waits(), now_()); }

std::optional<std::uint32_t> LockScreen::ReadyAt() {
  return retry_ ? now_() : FramesReadyAt(Waits(), now_());
}

void LockScreen::Acknowledge() {
  for (const auto& o : outputs_.all()) {
    // A new size is acknowledged with the first buffer of that size: until the
    // layout follows, the buffers committed are the old size's.
    if (o->rect.Width() != o->lock.width * layout_.factor ||
        o->rect.Height() != o->lock.height * layout_.factor)
      continue;
    lock_.Acknowledge(o->lock);
  }
}

void LockScreen::Show(std::span<const Rect> rects) {
  static const wl_callback_listener kFrame = {
      [](void* d, wl_callback*, std::uint32_t) {
        auto& s = *static_cast<LockSurface*>(d);
        s.EndFrame();
        s.shown = true;
      },
  };
  // Goes ahead of the commits, so that a new size is acknowledged before its first buffer is
  // committed.
  Acknowledge();
  const std::uint32_t now = now_();
  // Taken once before the loop, so callbacks replaced for one output do not change the decision
  // for the next.
  const std::span<const FrameWait> before = Waits();
  for (WaylandOutput* o : laidOut_) {
    LockSurface& s = o->lock;
    if (s.surface == nullptr || !o->piece) continue;
    wl_surface_set_buffer_scale(s.surface, layout_.factor);
    wl_surface_attach(s.surface, frames_->Attach(*o->piece), 0, 0);
    for (const Rect& r : rects) {
      const Rect d = r.Intersect(o->rect);
      if (d.Empty()) continue;
      // Damage is in the piece's own pixels: for an output starting at 3840, a change from 3800 to
      // 3900 becomes left 0, width 60.
      wl_surface_damage_buffer(s.surface, d.left - o->rect.left, d.top - o->rect.top,
                               d.Width(), d.Height());
    }
    // One that stopped drawing keeps the callback it waits for.
    if (AsksFrame(before, {s.frame != nullptr, s.frameAsked})) {
      s.EndFrame();  // a retry gives up the one it waited for
      // The request belongs to the surface's next commit, so it has to come before
      // wl_surface_commit.
      s.frame = wl_surface_frame(s.surface);
      wl_callback_add_listener(s.frame, &kFrame, &s);
      s.frameAsked = now;
    }
    wl_surface_commit(s.surface);
  }
  frames_->Shown(rects);
  connection_.Flush();
  retry_ = false;
}

void LockScreen::MakeWritable(std::span<const Rect> covered) {
  if (frames_->Writable()) return;
  connection_.Pump();  // the releases that came meanwhile
  // Normally a frame is free at once; when every one is held, the releases
  // are read until one comes (or the connection is gone, and nobody reads).
  while (!frames_->Writable() && !frames_->MoveToFree(covered)) {
    if (!connection_.Roundtrip()) break;
  }
}

}  // namespace drune::platform

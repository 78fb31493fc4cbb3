/*
 * Turns a changing screen into timed frames that hold only what changed. Recorder passes the
 * screen to FrameSequence, which keeps one frame pending in shown_ and hands it to the writer when
 * a later change fixes its delay. Finish has to come last: it writes the pending frame and
 * completes the file.
 */
#include "host/recorder.h"

#include <algorithm>
#include <cstring>

#include "gfx/rows.h"

namespace drune::host {

namespace {

using platform::Pixel;
using platform::Rect;
using platform::Surface;

// The smallest frame a GIF's hundredths can show: a last frame closer than
// this to the one before replaces it.
constexpr std::uint32_t kShortestMs = 10;

bool RowsDiffer(const Pixel* a, const Pixel* b, int count) {
  return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(Pixel)) != 0;
}

// The bounds of the pixels of `area` where `a` and `b` differ.
Rect ChangedBounds(const Surface& a, const Surface& b, const Rect& area) {
  const int w = area.Width();
  int top = area.top;
  while (top < area.bottom && !RowsDiffer(a.Row(top) + area.left, b.Row(top) + area.left, w)) ++top;
  // No row differs: the empty rectangle tells Capture that nothing changed. Past this point row
  // `top` differs, so the search upward from the bottom needs no bound.
  if (top == area.bottom) return {};
  int bottom = area.bottom;
  while (!RowsDiffer(a.Row(bottom - 1) + area.left, b.Row(bottom - 1) + area.left, w)) --bottom;
  // Starts inside out; each row is scanned only as far as it could still widen the bounds.
  int left = area.right;
  int right = area.left;
  for (int y = top; y < bottom; ++y) {
    const Pixel* ra = a.Row(y);
    const Pixel* rb = b.Row(y);
    int x = area.left;
    while (x < left && ra[x] == rb[x]) ++x;
    left = std::min(left, x);
    int r = area.right;
    while (r > right && ra[r - 1] == rb[r - 1]) --r;
    right = std::max(right, r);
  }
  return {left, top, right, bottom};
}

void CopyRect(Surface& to, const Surface& from, const Rect& r) {
  platform::rows::CopyRect(to.Row(r.top) + r.left, to.Width(), from.Row(r.top) + r.left,
                           from.Width(), r.Width(), r.Height(), false);
}

}  // namespace

FrameSequence::FrameSequence(platform::AnimationWriter& writer, int width, int height,
                             unsigned fps, std::uint32_t start)
    : writer_(writer), fps_(std::max(1u, fps)), start_(start), shown_(width, height) {}

std::uint32_t FrameSequence::SlotTime(std::uint64_t slot) const {
  // Counted from the start each time, so rounding does not add up: at 30 a second the slots fall
  // at 0, 33, 66 and 100 ms.
  return start_ + static_cast<std::uint32_t>(slot * 1000 / fps_);
}

std::uint32_t FrameSequence::Due() const { return SlotTime(next_); }

bool FrameSequence::Take(const Surface& screen, std::uint32_t now) {
  // The latest frame time that has come; those passed over while the run was
  // busy are not taken (the frame before lasts through them).
  const std::uint64_t elapsed = now - start_;
  // The division can land one slot low: at 30 a second and 33 ms it gives 0, though slot 1 is due
  // at 33. The loop after it steps forward.
  std::uint64_t slot = std::max(next_, elapsed * fps_ / 1000);
  while (SlotTime(slot + 1) - start_ <= elapsed) ++slot;
  next_ = slot + 1;
  return Capture(screen, SlotTime(slot));
}

bool FrameSequence::Finish(const Surface& screen, std::uint32_t now) {
  // A last change under 10 ms after the pending frame is merged into it by giving both the same
  // time.
  const std::uint32_t at = any_ && now - pendingAt_ < kShortestMs ? pendingAt_ : now;
  if (!Capture(screen, at)) return false;
  // One frame's time, rounded: 33 ms at 30 a second, and at least 10.
  const std::uint32_t period = std::max<std::uint32_t>(kShortestMs, (1000 + fps_ / 2) / fps_);
  return writer_.Frame(shown_, pending_, period) && writer_.Finish();
}

bool FrameSequence::Capture(const Surface& screen, std::uint32_t at) {
  const Rect area = shown_.Bounds().Intersect(screen.Bounds());
  if (!any_) {
    CopyRect(shown_, screen, area);
    // The first frame covers the whole image, even where a smaller screen left part of shown_
    // untouched.
    pending_ = shown_.Bounds();
    pendingAt_ = at;
    any_ = true;
    return true;
  }
  const Rect changed = ChangedBounds(shown_, screen, area);
  // pendingAt_ stays as it is, so the pending frame's delay grows.
  if (changed.Empty()) return true;
  bool ok = true;
  if (at == pendingAt_) {
    pending_ = pending_.Union(changed);
  } else {
    // Must come before the copy below, while shown_ still holds the pending frame's pixels.
    ok = writer_.Frame(shown_, pending_, at - pendingAt_);
    pending_ = changed;
    pendingAt_ = at;
  }
  CopyRect(shown_, screen, changed);
  return ok;
}

namespace {

std::unique_ptr<platform::AnimationWriter> MakeWriter(RecordFormat format,
                                                      platform::OutputStream& out, int w, int h) {
  return format == RecordFormat::Gif ? platform::MakeGifWriter(out, w, h)
                                     : platform::MakeApngWriter(out, w, h);
}

}  // namespace

// Each member is built from the one before it, so out_, writer_ and frames_ have to stay declared
// in this order.
Recorder::Recorder(platform::Screen& screen, std::unique_ptr<platform::OutputStream> out,
                   RecordFormat format, unsigned fps, std::uint32_t start)
    : screen_(screen),
      out_(std::move(out)),
      writer_(MakeWriter(format, *out_, screen.Width(), screen.Height())),
      frames_(*writer_, screen.Width(), screen.Height(), fps, start) {}

std::optional<std::uint32_t> Recorder::Due() const {
  if (failed_) return std::nullopt;
  return frames_.Due();
}

void Recorder::Run(std::uint32_t now) {
  // The first failure stops recording for good; Finish reports it.
  if (!failed_ && !frames_.Take(screen_.Pixels(), now)) failed_ = true;
}

bool Recorder::Finish(std::uint32_t now, std::string& error) {
  // Commit runs only once the last frame and the writer's ending have succeeded.
  if (failed_ || !frames_.Finish(screen_.Pixels(), now) || !out_->Commit()) {
    // The stream's own reason comes first, the writer's when the stream has not failed.
    error = out_->Failed() ? out_->Error() : writer_->Error();
    return false;
  }
  return true;
}

}  // namespace drune::host

// The screen: the one owner of the framebuffer. It is the only code that
// writes the screen's pixels (through the painters it hands out and the copies
// it queues), it keeps the rectangles changed since the last present, and it
// alone hands the frame to the backend. The pixels live in the backend's own
// framebuffer when it hands one out (so a present copies nothing; the Screen
// follows it when a write finds another handed out), else in memory of the
// Screen's.
//
// Copies from bitmaps and plain fills are queued and land only when their
// pixels are needed: a present the display will show, a read, or a write that
// cannot be queued (a painter). Whatever a later run of copies or a later fill
// covers whole is dropped unwritten, so ticks the display never shows cost
// next to nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/backend.h"
#include "gfx/painter.h"
#include "gfx/region.h"
#include "gfx/rows.h"
#include "gfx/surface.h"

namespace drune::platform {

class Screen;

// Pixels queued copies read: their owner asks Read() before it writes or
// reuses them, and keeps them as they are, alive, while it holds.
class CopySource {
 public:
  CopySource() = default;
  CopySource(const CopySource&) = delete;
  CopySource& operator=(const CopySource&) = delete;
  // Some queued copy still reads these pixels.
  bool Read() const { return copies_ != 0; }

 private:
  friend class Screen;
  std::uint32_t copies_ = 0;
};

// Drawn over everything just before each present (the rate display): it paints
// through the Screen's painters like any other drawing.
class ScreenOverlay {
 public:
  virtual ~ScreenOverlay() = default;
  // `changed`: what changed since the last present.
  virtual void Paint(Screen& screen, const Region& changed) = 0;
};

class Screen final : private DamageSink {
 public:
  explicit Screen(Backend& backend);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen() override = default;

  int Width() const { return surface_.Width(); }
  int Height() const { return surface_.Height(); }
  Rect Bounds() const { return surface_.Bounds(); }

  // A painter over the screen, clipped to `clip` (screen pixels) with its (0, 0)
  // at `origin`. Queued copies land first, and what it draws counts as changed.
  Painter Paint(const Region& clip, Point origin = {});

  // Copies rectangle `to` (screen pixels, cut to `clip`) from rows of
  // `fromStride` pixels outside the screen, `from` being the source of to's
  // top-left. Queued, and written together with the other queued copies, row
  // by row across a run of copies of the same rows, when the screen is next
  // drawn, read or presented (a present that is due), or at Land(); dropped
  // unwritten when something queued later covers it. The source must stay as
  // it is until then: `source` tells its owner while copies read it (null:
  // pixels that never change while the Screen may read them).
  void QueueCopy(const Region& clip, const Rect& to, const Pixel* from, int fromStride,
                 CopySource* source = nullptr);
  // Fills rectangle `r` (screen pixels, cut to `clip`) with `color`, queued
  // like a copy.
  void QueueFill(const Region& clip, const Rect& r, Pixel color);
  // Writes every queued copy and fill that is not covered by a later one.
  void Land();

  // The pixels as they stand, every queued copy landed.
  const Surface& Pixels();

  // The backend's screen changed size: the frame is the backend's new one
  // (the old one's queued copies landed first), all of it changed, its
  // contents undefined until drawn.
  void Resize(int width, int height);

  // Hands what changed since the last present to the backend, after the
  // overlay, if any, has drawn over it; when the backend says a present would
  // not be shown now, keeps it all for the next one (the queue rid of what
  // is covered).
  void Present();
  bool Changed() const { return !damage_.Empty() || !pending_.empty(); }
  // Bytes written into the frame so far, by painters and landed copies and
  // fills (what the drawing costs in memory traffic).
  std::uint64_t BytesWritten() const { return written_ * sizeof(Pixel); }
  // Null: none. The overlay must outlive the Screen or be unset first.
  void SetOverlay(ScreenOverlay* overlay) { overlay_ = overlay; }

 private:
  struct PendingCopy {
    const Pixel* from;     // the source pixel of r's top left; null: a fill
    int fromStride;
    Pixel color;           // a fill's
    CopySource* source;    // the copy's holder, or null
    Rect r;                // screen rectangle
  };
  // A stretch of the queue that covers `cover` whole: one fill, or copies in
  // bands of pieces side by side, stacked without gaps.
  struct Run {
    std::size_t first, end;
    Rect cover;
  };

  void Damaged(const Rect& r) override;
  void AddDamage(const Rect& r);
  void Push(const PendingCopy& c);
  // Drops every queued entry that a later run covers whole.
  void Compact();
  void FindRuns();
  bool Streams() const;
  // Takes the backend's framebuffer when it matches the screen, else memory of its own.
  void Attach();
  // Before a write that covers `covered` whole: the display's leave, and
  // its framebuffer, which may be another now.
  void BeginDraw(std::span<const Rect> covered);

  Backend& backend_;
  Surface surface_;
  bool onFramebuffer_ = false;  // surface_ is the backend's framebuffer
  std::vector<PendingCopy> pending_;
  std::vector<Run> runs_;           // pending_'s runs, for Compact
  std::size_t compacted_ = 0;       // pending_'s size when last compacted
  std::vector<Rect> landing_;       // the rectangles of pending_, told to the backend
  std::vector<rows::Piece> band_;   // one run of pending_, for the row kernel
  std::vector<rows::Piece> above_;  // the run landed before it
  Region damage_;
  std::uint64_t written_ = 0;       // pixels
  ScreenOverlay* overlay_ = nullptr;
};

}  // namespace drune::platform

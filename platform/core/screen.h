// The screen: the one owner of the framebuffer. It is the only code that
// writes the screen's pixels (through the painters it hands out and the copies
// it queues), it keeps the rectangles changed since the last present, and it
// alone hands the frame to the backend. The pixels live in the backend's own
// framebuffer when it hands one out (so a present copies nothing; the Screen
// follows it when a write finds another handed out), else in memory of the
// Screen's.
#pragma once

#include <cstdint>
#include <vector>

#include "core/backend.h"
#include "gfx/painter.h"
#include "gfx/region.h"
#include "gfx/rows.h"
#include "gfx/surface.h"

namespace drune::platform {

class Screen;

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
  // drawn, read or presented, or at Land(). The source must stay as it is
  // until then: whoever changes or frees it calls Land() first.
  void QueueCopy(const Region& clip, const Rect& to, const Pixel* from, int fromStride);
  void Land();

  // The pixels as they stand, every queued copy landed.
  const Surface& Pixels();

  // The backend's screen changed size: the frame is the backend's new one
  // (the old one's queued copies landed first), all of it changed, its
  // contents undefined until drawn.
  void Resize(int width, int height);

  // Hands what changed since the last present to the backend, after the
  // overlay, if any, has drawn over it.
  void Present();
  bool Changed() const { return !damage_.Empty() || !pending_.empty(); }
  // Null: none. The overlay must outlive the Screen or be unset first.
  void SetOverlay(ScreenOverlay* overlay) { overlay_ = overlay; }

 private:
  struct PendingCopy {
    const Pixel* from;  // the source pixel of r's top left
    int fromStride;
    Rect r;             // screen rectangle
  };

  void Damaged(const Rect& r) override;
  bool Streams() const;
  // Takes the backend's framebuffer when it matches the screen, else memory of its own.
  void Attach();
  // Before a write: the backend's leave, and its framebuffer, which may be another now.
  void BeginDraw();

  Backend& backend_;
  Surface surface_;
  bool onFramebuffer_ = false;  // surface_ is the backend's framebuffer
  std::vector<PendingCopy> pending_;
  std::vector<Rect> landing_;       // the rectangles of pending_, told to the backend
  std::vector<rows::Piece> band_;   // one run of pending_, for the row kernel
  std::vector<rows::Piece> above_;  // the run landed before it
  Region damage_;
  ScreenOverlay* overlay_ = nullptr;
};

}  // namespace drune::platform

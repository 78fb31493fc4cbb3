// Drawing into pixel rows through a clip region, with an origin and a font.
// Every drawing of the platform goes through a painter: the look's frames and
// controls, GDI's fills and blits, the screen's own fills.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/icon.h"
#include "gfx/region.h"
#include "gfx/surface.h"

namespace drune::platform {

class Font;

// Told the target rectangles a painter wrote into.
class DamageSink {
 public:
  virtual ~DamageSink() = default;
  virtual void Damaged(const Rect& r) = 0;
};

class Painter {
 public:
  // `clip` is in target pixels and must outlive the painter (until the first
  // ClipTo, which takes a copy); the painter's (0, 0) falls on `origin` of the
  // target. The clip is cut to the target's bounds.
  Painter(PixelRows target, const Region& clip, Point origin = {}, DamageSink* damage = nullptr,
          bool stream = false);
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter();

  Point origin() const { return origin_; }
  const Font* font() const { return font_; }
  void SetFont(const Font* font) { font_ = font; }
  // Keeps drawing inside `r` (painter coordinates) as well.
  void ClipTo(const Rect& r);
  const Region& clip() const { return *clip_; }

  // Save and Restore the clip, origin and font; a Saved restores on scope exit.
  void Save();
  void Restore();
  class Saved {
   public:
    explicit Saved(Painter& p) : p_(p) { p_.Save(); }
    ~Saved() { p_.Restore(); }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

   private:
    Painter& p_;
  };

  // Painter coordinates throughout.
  void Fill(const Rect& r, Pixel p);
  void HLine(int x0, int x1, int y, Pixel p) { Fill({x0, y, x1, y + 1}, p); }
  void VLine(int x, int y0, int y1, Pixel p) { Fill({x, y0, x + 1, y1}, p); }
  void Frame(const Rect& r, Pixel p);  // a one-pixel outline just inside r
  void Plot(int x, int y, Pixel p);
  // Every other pixel of r's outline, on a grid fixed to the target, so that
  // the pattern does not crawl when what is drawn moves.
  void DottedFrame(const Rect& r, Pixel p);
  // The font's text with the top-left of its cell at (x, y), blended over
  // what is there. Nothing without a font.
  void Text(int x, int y, std::string_view cp1252, Pixel color);
  void Icon(int x, int y, const IconImage& icon);
  // Copies the rectangle `to` from rows of `fromStride` pixels, `from` being
  // the source pixel for to's top-left; overlapping source and target rows
  // are copied as if through a buffer.
  void Blit(const Rect& to, const Pixel* from, int fromStride);

  // For kernels that write rows themselves: the target, whether rows stream,
  // and each piece (target coordinates) of the target rectangle `r`. Call
  // Wrote for what was written.
  const PixelRows& target() const { return target_; }
  bool stream() const { return stream_; }
  template <typename F>
  void ForEachPiece(const Rect& r, F&& f) const {
    clip_->ForEachIntersected(r, f);
  }
  void Wrote(const Rect& r) {
    if (damage_ != nullptr && !r.Empty()) damage_->Damaged(r);
  }

 private:
  struct State {
    std::optional<Region> clip;  // nothing: the borrowed clip
    Point origin;
    const Font* font;
  };
  Rect ToTarget(const Rect& r) const { return r.Offset(origin_.x, origin_.y); }
  Region& OwnClip();

  PixelRows target_;
  const Region* borrowed_;
  const Region* clip_;
  Region own_;
  bool ownClip_ = false;
  Point origin_;
  const Font* font_ = nullptr;
  DamageSink* damage_;
  bool stream_;
  std::vector<State> saved_;
};

}  // namespace drune::platform

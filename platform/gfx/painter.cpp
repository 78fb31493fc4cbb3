/*
 * Draws fills, lines, text, icons and pixel copies into a target through a clip region.
 * Coordinates are relative to origin_; an operation shifts them to the target, visits the parts of
 * the clip it touches and reports them through Wrote. The clip starts as a borrowed pointer and is
 * copied only when it must change, a distinction Save and Restore preserve. Pixels are written
 * without further checks, so the clip has to stay inside the target.
 */
#include "gfx/painter.h"

#include <cstring>

#include "gfx/font.h"
#include "gfx/rows.h"

namespace drune::platform {

Painter::Painter(PixelRows target, const Region& clip, Point origin, DamageSink* damage,
                 bool stream)
    : target_(target), borrowed_(&clip), clip_(&clip), origin_(origin), damage_(damage), stream_(stream) {
  const Rect bounds = target_.Bounds();
  // A region already inside the target is used without a copy, so the caller's must outlive the
  // painter. Otherwise a private copy is cut to the bounds, without which rows outside the target
  // would be written.
  bool inside = true;
  clip.ForEach([&](const Rect& r) { inside = inside && bounds.Contains(r); });
  if (!inside) OwnClip().Intersect(bounds);
}

Painter::~Painter() { rows::EndStream(stream_); }

Region& Painter::OwnClip() {
  if (!ownClip_) {
    own_ = *clip_;
    clip_ = &own_;
    ownClip_ = true;
  }
  return own_;
}

void Painter::ClipTo(const Rect& r) { OwnClip().Intersect(ToTarget(r)); }

void Painter::Save() {
  saved_.push_back({ownClip_ ? std::optional<Region>(own_) : std::nullopt, origin_, font_});
}

void Painter::Restore() {
  if (saved_.empty()) return;
  State& s = saved_.back();
  // No saved clip means the region was still borrowed at Save, so the pointer goes back to it.
  if (s.clip) {
    own_ = std::move(*s.clip);
    clip_ = &own_;
    ownClip_ = true;
  } else {
    clip_ = borrowed_;
    ownClip_ = false;
  }
  origin_ = s.origin;
  font_ = s.font;
  saved_.pop_back();
}

void Painter::Fill(const Rect& r, Pixel p) {
  const Rect t = ToTarget(r);
  clip_->ForEachIntersected(t, [&](const Rect& f) {
    rows::FillRect(target_, f, p, stream_);
    Wrote(f);
  });
}

void Painter::Frame(const Rect& r, Pixel p) {
  if (r.Empty()) return;
  HLine(r.left, r.right, r.top, p);
  HLine(r.left, r.right, r.bottom - 1, p);
  VLine(r.left, r.top, r.bottom, p);
  VLine(r.right - 1, r.top, r.bottom, p);
}

void Painter::Plot(int x, int y, Pixel p) {
  const Point t{x + origin_.x, y + origin_.y};
  if (!clip_->Contains(t)) return;
  target_.Row(t.y)[t.x] = p;
  Wrote({t.x, t.y, t.x + 1, t.y + 1});
}

void Painter::DottedFrame(const Rect& r, Pixel p) {
  if (r.Empty()) return;
  // Parity is taken in target coordinates, so the dots do not shift with the origin: with origin
  // (3, 0), x = 0 on row 0 is skipped and x = 1 is drawn.
  const int ox = origin_.x, oy = origin_.y;
  for (int x = r.left; x < r.right; ++x) {
    if (((x + ox + r.top + oy) & 1) == 0) Plot(x, r.top, p);
    if (((x + ox + r.bottom - 1 + oy) & 1) == 0) Plot(x, r.bottom - 1, p);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    if (((r.left + ox + y + oy) & 1) == 0) Plot(r.left, y, p);
    if (((r.right - 1 + ox + y + oy) & 1) == 0) Plot(r.right - 1, y, p);
  }
}

void Painter::Text(int x, int y, std::string_view cp1252, Pixel color) {
  if (font_ == nullptr || cp1252.empty()) return;
  const int tx = x + origin_.x, ty = y + origin_.y;
  // Glyphs may overhang their cell a little on either side.
  const int reach = font_->PixelSize();
  const Rect box{tx - reach, ty - reach, tx + font_->TextWidth(cp1252) + reach,
                 ty + font_->Height() + reach};
  // Draw blends over what is there, so a pixel in two pieces of the clip would be blended twice;
  // the pieces must not overlap.
  clip_->ForEachIntersected(box, [&](const Rect& c) {
    font_->Draw(target_, c, tx, ty, cp1252, color);
    Wrote(c);
  });
}

void Painter::Icon(int x, int y, const IconImage& icon) {
  const int w = icon.color.Width(), h = icon.color.Height();
  if (w <= 0 || h <= 0) return;
  const int tx = x + origin_.x, ty = y + origin_.y;
  clip_->ForEachIntersected({tx, ty, tx + w, ty + h}, [&](const Rect& c) {
    for (int py = c.top; py < c.bottom; ++py) {
      Pixel* dst = target_.Row(py);
      const Pixel* src = icon.color.Row(py - ty);
      for (int px = c.left; px < c.right; ++px)
        if (!icon.Transparent(px - tx, py - ty)) dst[px] = src[px - tx];
    }
    Wrote(c);
  });
}

void Painter::Blit(const Rect& to, const Pixel* from, int fromStride) {
  const Rect t = ToTarget(to);
  clip_->ForEachIntersected(t, [&](const Rect& c) {
    const Pixel* first = from + static_cast<std::ptrdiff_t>(c.top - t.top) * fromStride +
                         (c.left - t.left);
    Pixel* dst = target_.Row(c.top) + c.left;
    const std::size_t bytes = static_cast<std::size_t>(c.Width()) * sizeof(Pixel);
    const Pixel* lastRow = first + static_cast<std::ptrdiff_t>(c.Height() - 1) * fromStride;
    // The source is compared with the whole target buffer, not just the destination, so copying
    // between distant parts of it also takes the memmove path.
    const bool overlap = !(lastRow + c.Width() <= target_.pixels ||
                           first >= target_.pixels + static_cast<std::ptrdiff_t>(target_.height) *
                                                         target_.stride);
    if (overlap) {
      // Within the same rows: bottom up when the source lies above.
      const bool upward = first < dst;
      // Moving a picture down one row from the top would overwrite row 1 before it was read.
      // memmove handles a sideways shift within a row.
      for (int i = 0; i < c.Height(); ++i) {
        const int row = upward ? c.Height() - 1 - i : i;
        std::memmove(dst + static_cast<std::ptrdiff_t>(row) * target_.stride,
                     first + static_cast<std::ptrdiff_t>(row) * fromStride, bytes);
      }
    } else {
      rows::CopyRect(dst, target_.stride, first, fromStride, c.Width(), c.Height(), stream_);
    }
    Wrote(c);
  });
}

}  // namespace drune::platform

/*
 * Turns 16-bit handles into objects and draws between them, answering a bad handle or argument
 * with 0 or FALSE. A drawing call looks up its DCs, finds the pixel rows, origin and clip of each,
 * usually through Resolve(), and then fills, copies or stretches. Fills from Rectangle() and
 * bitmap copies bound for the screen are queued, while drawing into a bitmap happens at once.
 * Selections are counted on pens and brushes and recorded on bitmaps, so that DeleteObject() can
 * refuse one in use; a DC must therefore go through Deselect() before Free().
 */
#include "gdi/gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "gfx/dib.h"

namespace drune::platform {

using gdi::Kind;
using gdi::Object;

namespace {

Pixel FromColorRef(COLORREF c) { return MakePixel(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

Gdi::Gdi(Screen& screen, WindowGeometry& windows, Trace& trace,
         std::span<const drune::BinaryResource> bitmaps)
    : screen_(screen), windows_(windows), trace_(trace), bitmaps_(bitmaps) {
  // One zeroed pixel, held from the start: a new memory DC has this bitmap selected, so it needs
  // pixels before a real one is selected.
  objects_.At(kDefaultBitmap).buffer = bitmaps_.Take(1);
}

// Queued copies may still read bitmaps this GDI is about to free.
Gdi::~Gdi() { screen_.Land(); }

// The object table hands back the buffer the object had, which returns to the pool. Release()
// takes null, so objects without a buffer go the same way.
void Gdi::Free(HANDLE h) { bitmaps_.Release(objects_.Free(h)); }

// Undoes the holds SelectObject() took, so the pen, brush and bitmap can be deleted once the DC is
// gone. Stock bitmaps are passed over because SelectObject() never records a DC on them.
void Gdi::Deselect(Object& dc) {
  if (Object* pen = objects_.Find(dc.pen, Kind::Pen)) --pen->selections;
  if (Object* brush = objects_.Find(dc.brush, Kind::Brush)) --brush->selections;
  if (Object* bitmap = objects_.Find(dc.bitmap, Kind::Bitmap); bitmap && !bitmap->stock) {
    bitmap->selectedInto = 0;
  }
  dc.pen = dc.brush = dc.bitmap = 0;
}

std::optional<Pixel> Gdi::BrushPixel(HBRUSH hbrush) const {
  const Object* o = objects_.Find(hbrush, Kind::Brush);
  if (o == nullptr || o->hollow) return std::nullopt;
  return o->color;
}

// ---------------------------------------------------------------- DCs

HDC Gdi::NewWindowDc(HWND hwnd, bool whole) {
  Point origin;
  // Only a test that the window can be drawn in: the region and origin are dropped here and asked
  // for again at each drawing call, so a DC follows a window that moves or is covered.
  if (windows_.Visible(hwnd, whole, origin) == nullptr) return 0;
  HDC h = objects_.Allocate(Kind::WindowDc);
  if (h == 0) return 0;
  Object& dc = objects_.At(h);
  dc.hwnd = hwnd;
  dc.whole = whole;
  dc.pen = kFirstHandle + BLACK_PEN;
  dc.brush = kFirstHandle + WHITE_BRUSH;
  return h;
}

HDC Gdi::GetDC(HWND hwnd) { return NewWindowDc(hwnd, false); }
HDC Gdi::GetWindowDC(HWND hwnd) { return NewWindowDc(hwnd, true); }

std::int16_t Gdi::ReleaseDC(HWND hwnd, HDC hdc) {
  Object* dc = objects_.Find(hdc, Kind::WindowDc);
  // The DC must belong to the window named; a mismatch returns 0 and leaves the DC alive.
  if (dc == nullptr || dc->hwnd != hwnd) return 0;
  Deselect(*dc);
  Free(hdc);
  return 1;
}

void Gdi::ReleaseWindowDcs(std::uint16_t hwnd) {
  objects_.ForEach(Kind::WindowDc, [&](HANDLE h, Object& o) {
    if (o.hwnd != hwnd) return;
    Deselect(o);
    Free(h);
  });
}

HDC Gdi::CreateCompatibleDC(HDC hdc) {
  // A zero handle is accepted; any other must name a live DC. Nothing is copied from it: the new
  // DC starts with the defaults below.
  if (hdc != 0 && objects_.FindDc(hdc) == nullptr) return 0;
  HDC h = objects_.Allocate(Kind::MemoryDc);
  if (h == 0) return 0;
  Object& dc = objects_.At(h);
  dc.pen = kFirstHandle + BLACK_PEN;
  dc.brush = kFirstHandle + WHITE_BRUSH;
  dc.bitmap = kDefaultBitmap;
  return h;
}

BOOL Gdi::DeleteDC(HDC hdc) {
  Object* dc = objects_.Find(hdc, Kind::MemoryDc);
  if (dc == nullptr) return FALSE;
  Deselect(*dc);
  Free(hdc);
  return TRUE;
}

std::int16_t Gdi::SetStretchBltMode(HDC hdc, std::int16_t fnStretchMode) {
  Object* dc = objects_.FindDc(hdc);
  // An unknown mode returns 0 and leaves the old one in place. StretchBlt() reads the mode from
  // the destination DC, not the source.
  if (dc == nullptr || fnStretchMode < BLACKONWHITE || fnStretchMode > COLORONCOLOR) return 0;
  std::int16_t old = dc->stretchMode;
  dc->stretchMode = fnStretchMode;
  return old;
}

std::int16_t Gdi::GetStretchBltMode(HDC hdc) {
  Object* dc = objects_.FindDc(hdc);
  return dc == nullptr ? std::int16_t{0} : dc->stretchMode;
}

// ---------------------------------------------------------------- objects

HGDIOBJ Gdi::GetStockObject(std::int16_t fnObject) {
  if (fnObject < WHITE_BRUSH || fnObject > NULL_PEN) return 0;
  // Stock objects sit at the start of the handle range in the order of their indices, so the
  // handle is a plain sum: WHITE_BRUSH, 0, gives kFirstHandle itself, and BLACK_PEN, 7, gives
  // kFirstHandle + 7.
  return static_cast<HGDIOBJ>(kFirstHandle + fnObject);
}

HBRUSH Gdi::CreateSolidBrush(COLORREF clrref) {
  HBRUSH h = objects_.Allocate(Kind::Brush);
  if (h != 0) objects_.At(h).color = FromColorRef(clrref);
  return h;
}

HBITMAP Gdi::CreateCompatibleBitmap(HDC hdc, std::int16_t nWidth, std::int16_t nHeight) {
  if (objects_.FindDc(hdc) == nullptr || nWidth <= 0 || nHeight <= 0) return 0;
  std::size_t pixels = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
  if (pixels > static_cast<std::size_t>(kMaxDecodedPixels)) return 0;
  // Buffers given up but still read pile up while the queue waits for a present.
  if (bitmaps_.Buffers() >= kBuffersBeforeLanding) screen_.Land();
  gdi::PixelBuffer* buffer;
  try {
    // The buffer is taken before the handle, so running out of memory leaves no half-made object
    // to undo.
    buffer = bitmaps_.Take(pixels);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  HBITMAP h = objects_.Allocate(Kind::Bitmap);
  if (h == 0) {
    // Without this the buffer would stay held with no bitmap to give it up, and the pool could
    // never reuse it.
    bitmaps_.Release(buffer);
    return 0;
  }
  Object& bitmap = objects_.At(h);
  bitmap.width = nWidth;
  bitmap.height = nHeight;
  bitmap.buffer = buffer;
  return h;
}

HBITMAP Gdi::LoadBitmap(HINSTANCE hinst, UINT idBitmap) {
  if (hinst == 0) return 0;
  // Decoded once; every bitmap loaded from it shares these pixels until written.
  const Surface* image = bitmaps_.Resource(idBitmap);
  if (image == nullptr) return 0;
  HBITMAP h = objects_.Allocate(Kind::Bitmap);
  if (h == 0) return 0;
  Object& bitmap = objects_.At(h);
  bitmap.width = image->Width();
  bitmap.height = image->Height();
  bitmap.shared = image;
  return h;
}

HGDIOBJ Gdi::SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
  Object* dc = objects_.FindDc(hdc);
  if (dc == nullptr) return 0;
  // The handle's kind decides which slot of the DC changes. Each branch returns the handle it
  // replaced, which the caller can select again later to restore the DC.
  if (Object* pen = objects_.Find(hgdiobj, Kind::Pen)) {
    HPEN old = dc->pen;
    // Selecting the same pen again must not count twice, since Deselect() takes off only one
    // selection for the DC.
    if (old != hgdiobj) {
      ++pen->selections;
      if (Object* o = objects_.Find(old, Kind::Pen)) --o->selections;
      dc->pen = hgdiobj;
    }
    return old;
  }
  if (Object* brush = objects_.Find(hgdiobj, Kind::Brush)) {
    HBRUSH old = dc->brush;
    if (old != hgdiobj) {
      ++brush->selections;
      if (Object* o = objects_.Find(old, Kind::Brush)) --o->selections;
      dc->brush = hgdiobj;
    }
    return old;
  }
  if (Object* bitmap = objects_.Find(hgdiobj, Kind::Bitmap)) {
    // Only memory DCs hold bitmaps, and a bitmap sits in one DC at a time
    // (the shared default bitmap excepted).
    if (dc->kind != Kind::MemoryDc) return 0;
    HBITMAP old = dc->bitmap;
    // Tested before the check below: a bitmap already in this DC has selectedInto set, and
    // selecting it again would otherwise be refused.
    if (old == hgdiobj) return old;
    if (!bitmap->stock && bitmap->selectedInto != 0) return 0;
    if (!bitmap->stock) bitmap->selectedInto = hdc;
    if (Object* o = objects_.Find(old, Kind::Bitmap); o && !o->stock) o->selectedInto = 0;
    dc->bitmap = hgdiobj;
    return old;
  }
  return 0;
}

// Refuses stock objects and those still selected in a DC. DCs match none of the three kinds tried
// here, so they return FALSE and must go through DeleteDC() or ReleaseDC().
BOOL Gdi::DeleteObject(HGDIOBJ hgdiobj) {
  Object* o = objects_.Find(hgdiobj, Kind::Pen);
  if (o == nullptr) o = objects_.Find(hgdiobj, Kind::Brush);
  if (o != nullptr) {
    if (o->stock || o->selections != 0) return FALSE;
  } else if ((o = objects_.Find(hgdiobj, Kind::Bitmap)) != nullptr) {
    if (o->stock || o->selectedInto != 0) return FALSE;
  } else {
    return FALSE;
  }
  Free(hgdiobj);
  return TRUE;
}

std::int16_t Gdi::GetObject(HGDIOBJ hgdiobj, std::int16_t cbBuffer, void* lpvObject) {
  const Object* o = objects_.Find(hgdiobj, Kind::Bitmap);
  if (o == nullptr || lpvObject == nullptr || cbBuffer <= 0) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = static_cast<std::int16_t>(o->width);
  bm.bmHeight = static_cast<std::int16_t>(o->height);
  // Clamped to fit the signed 16-bit field: a width of 8191 gives 32764, but 8192 would give 32768
  // and is reported as 32767.
  bm.bmWidthBytes = static_cast<std::int16_t>(std::min(o->width * 4, 0x7FFF));
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 32;
  bm.bmBits = 0;
  // A short buffer receives only the leading bytes of the structure, and the return value says how
  // many were written.
  std::int16_t n = std::min<std::int16_t>(cbBuffer, sizeof(BITMAP));
  std::memcpy(lpvObject, &bm, static_cast<std::size_t>(n));
  return n;
}

// ---------------------------------------------------------------- drawing

bool Gdi::Resolve(Object& dc, bool write, Target& t) {
  if (dc.kind == Kind::WindowDc) {
    const Region* visible = windows_.Visible(dc.hwnd, dc.whole, t.origin);
    if (visible == nullptr) return false;
    t.clip = visible;
    t.screen = true;
    // Writes go through the Screen; reading takes whatever the screen shows,
    // with every queued copy landed.
    if (!write) {
      // The cast only fits the PixelRows type; these rows serve as a source and must not be
      // written through.
      const Surface& pixels = screen_.Pixels();
      t.rows = {const_cast<Pixel*>(pixels.Data()), pixels.Width(), pixels.Height(), pixels.Width()};
    }
    return true;
  }
  Object* bitmap = objects_.Find(dc.bitmap, Kind::Bitmap);
  if (bitmap == nullptr) return false;
  // A queued copy may read this bitmap's pixels: a write goes to a copy of them.
  if (write && !bitmaps_.MakeWritable(*bitmap)) return false;
  t.rows = {const_cast<Pixel*>(gdi::BitmapPixels(*bitmap)), bitmap->width, bitmap->height,
            bitmap->width};
  // Null for shared resource pixels: they never change, so a queued copy needs no mark to keep
  // them from being overwritten.
  t.source = bitmap->shared != nullptr ? nullptr : &bitmap->buffer->copies;
  t.origin = {0, 0};
  t.screen = false;
  if (write) {
    bitmapClip_.Set(t.rows.Bounds());
    // The clip is one member shared by all memory DCs, so it holds only until the next write is
    // resolved. Two bitmap targets cannot be kept open side by side.
    t.clip = &bitmapClip_;
  }
  return true;
}

void Gdi::TraceBlt(const Object& dst, int x, int y, int w, int h) {
  // Only window DCs are traced, with the coordinates as the caller gave them, before any offset or
  // clipping.
  if (dst.kind != Kind::WindowDc || !trace_.GdiOn()) return;
  char fields[96];
  std::snprintf(fields, sizeof fields, "hwnd=%s x=%d y=%d w=%d h=%d",
                Trace::Hex4(dst.hwnd).c_str(), x, y, w, h);
  trace_.Event("blt", fields);
}

BOOL Gdi::Rectangle(HDC hdc, std::int16_t nLeftRect, std::int16_t nTopRect,
                    std::int16_t nRightRect, std::int16_t nBottomRect) {
  Object* dc = objects_.FindDc(hdc);
  if (dc == nullptr) return FALSE;
  if (dc->kind == Kind::WindowDc && trace_.GdiOn()) {
    char fields[96];
    std::snprintf(fields, sizeof fields, "hwnd=%s l=%d t=%d r=%d b=%d",
                  Trace::Hex4(dc->hwnd).c_str(), nLeftRect, nTopRect, nRightRect, nBottomRect);
    trace_.Event("fill", fields);
  }
  const Object* pen = objects_.Find(dc->pen, Kind::Pen);
  const Object* brush = objects_.Find(dc->brush, Kind::Brush);
  // Corners may come in either order; from here on l <= r and top <= b, with r and b exclusive.
  const int l = std::min(nLeftRect, nRightRect), r = std::max(nLeftRect, nRightRect);
  const int top = std::min(nTopRect, nBottomRect), b = std::max(nTopRect, nBottomRect);
  const bool outline = pen != nullptr && !pen->hollow;
  const bool filled = brush != nullptr && !brush->hollow;
  const Pixel penColor = outline ? pen->color : 0;
  const Pixel brushColor = filled ? brush->color : 0;
  // Draws the shape through whichever `fill` it is given, so screen and bitmap share one geometry.
  // For l=10, top=10, r=20, b=15 with a pen, the brush covers all 10 by 5 pixels, then the lines
  // take rows 10 and 14 and columns 10 and 19. Without a pen the brush covers 9 by 4. An empty
  // shape draws nothing, yet the call still succeeds.
  auto shape = [&](auto&& fill) {
    if (r <= l || b <= top) return;
    if (filled) {
      // Without a pen the shape loses its right and bottom edge, as the pen's
      // line would have taken them. With one, the brush fills the whole shape
      // and the pen's lines go over it: a shape as wide as the screen is then
      // one run of memory.
      fill(outline ? Rect{l, top, r, b} : Rect{l, top, r - 1, b - 1}, brushColor);
    }
    if (outline) {
      fill({l, top, r, top + 1}, penColor);
      fill({l, b - 1, r, b}, penColor);
      fill({l, top + 1, l + 1, b - 1}, penColor);
      fill({r - 1, top + 1, r, b - 1}, penColor);
    }
  };
  if (dc->kind == Kind::WindowDc) {
    // Onto the screen: queued fills, which drop the queued copies they cover.
    Target t;
    if (!Resolve(*dc, true, t)) return FALSE;
    shape([&](const Rect& f, Pixel color) {
      // QueueFill() takes screen coordinates, so the origin is added here; in the bitmap path
      // below the painter is given the origin instead.
      screen_.QueueFill(*t.clip, f.Offset(t.origin.x, t.origin.y), color);
    });
    return TRUE;
  }
  bool drew = Paint(hdc, [&](Painter& p) {
    shape([&](const Rect& f, Pixel color) { p.Fill(f, color); });
  });
  return drew ? TRUE : FALSE;
}

BOOL Gdi::BitBlt(HDC hdcDest, std::int16_t nXDest, std::int16_t nYDest, std::int16_t nWidth,
                 std::int16_t nHeight, HDC hdcSrc, std::int16_t nXSrc, std::int16_t nYSrc,
                 DWORD dwRop) {
  Object* dst = objects_.FindDc(hdcDest);
  Object* src = objects_.FindDc(hdcSrc);
  if (dst == nullptr || src == nullptr || dwRop != SRCCOPY || nWidth < 0 || nHeight < 0) {
    return FALSE;
  }
  TraceBlt(*dst, nXDest, nYDest, nWidth, nHeight);
  return Copy(*dst, nXDest, nYDest, nWidth, nHeight, *src, nXSrc, nYSrc);
}

BOOL Gdi::Copy(Object& dstDc, int x, int y, int w, int h, Object& srcDc, int sx, int sy) {
  // An empty copy succeeds before either DC is resolved, so it never makes the destination bitmap
  // take a new buffer.
  if (w == 0 || h == 0) return TRUE;
  // A window DC as the destination only borrows its region; a source bitmap is
  // read as it stands (the destination first: making it writable may copy
  // shared pixels the source then reads).
  Target dst, src;
  const bool dstScreen = dstDc.kind == Kind::WindowDc;
  if (dstScreen) {
    dst.clip = windows_.Visible(dstDc.hwnd, dstDc.whole, dst.origin);
    if (dst.clip == nullptr) return FALSE;
    dst.screen = true;
  } else if (!Resolve(dstDc, true, dst)) {
    return FALSE;
  }
  if (!Resolve(srcDc, false, src)) return FALSE;
  Rect d{x + dst.origin.x, y + dst.origin.y, x + dst.origin.x + w, y + dst.origin.y + h};
  // Destination pixel (X, Y) takes source pixel (X + dx, Y + dy).
  const int dx = sx + src.origin.x - d.left;
  const int dy = sy + src.origin.y - d.top;
  // Trims the copy to the pixels the source has, moved into destination coordinates; the rest of
  // the destination is left as it was. With an 8 by 8 source in the example above, d shrinks to
  // 105..111 by 55..60. This must come before `from` is computed, which could otherwise point
  // outside the rows.
  d = d.Intersect(src.rows.Bounds().Offset(-dx, -dy));
  if (d.Empty()) return TRUE;
  const Pixel* from = src.rows.Row(d.top + dy) + (d.left + dx);
  // Only a bitmap source can wait in the queue, as its buffer is marked while a copy still reads
  // it or its resource pixels never change. Pixels read from the screen have no such mark and are
  // painted at once.
  if (dstScreen && !src.screen) {
    // Onto the screen from a bitmap: queued, written row by row across the
    // whole run of copies.
    screen_.QueueCopy(*dst.clip, d, from, src.rows.stride, src.source);
    return TRUE;
  }
  if (dstScreen) {
    Painter p = screen_.Paint(*dst.clip);
    p.Blit(d, from, src.rows.stride);
  } else {
    Painter p(dst.rows, *dst.clip);
    p.Blit(d, from, src.rows.stride);
  }
  return TRUE;
}

BOOL Gdi::StretchBlt(HDC hdcDest, std::int16_t nXOriginDest, std::int16_t nYOriginDest,
                     std::int16_t nWidthDest, std::int16_t nHeightDest, HDC hdcSrc,
                     std::int16_t nXOriginSrc, std::int16_t nYOriginSrc, std::int16_t nWidthSrc,
                     std::int16_t nHeightSrc, DWORD dwRop) {
  Object* dstDc = objects_.FindDc(hdcDest);
  Object* srcDc = objects_.FindDc(hdcSrc);
  // Mirroring (negative extents) is not supported.
  if (dstDc == nullptr || srcDc == nullptr || dwRop != SRCCOPY || nWidthDest < 0 ||
      nHeightDest < 0 || nWidthSrc < 0 || nHeightSrc < 0) {
    return FALSE;
  }
  TraceBlt(*dstDc, nXOriginDest, nYOriginDest, nWidthDest, nHeightDest);
  const int dw = nWidthDest, dh = nHeightDest, sw = nWidthSrc, sh = nHeightSrc;
  // Equal extents need no scaling, and Copy() can queue the result where the stretch below paints
  // at once.
  if (dw == sw && dh == sh) {
    return Copy(*dstDc, nXOriginDest, nYOriginDest, dw, dh, *srcDc, nXOriginSrc, nYOriginSrc);
  }
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  const std::int16_t mode = dstDc->stretchMode;
  Target dst, src;
  // Destination first: when both DCs are the same one, making its bitmap writable may replace the
  // buffer, and the source must then read the new one.
  if (!Resolve(*dstDc, true, dst) || !Resolve(*srcDc, false, src)) return FALSE;
  // Both rectangles are moved into pixel coordinates here, so the painters below are made without
  // an origin, unlike those in Paint(). A window at (100, 50) stretched to at (5, 5) gets `to`
  // starting at (105, 55).
  const Rect to = Rect{0, 0, dw, dh}.Offset(nXOriginDest + dst.origin.x, nYOriginDest + dst.origin.y);
  const Rect from = Rect{0, 0, sw, sh}.Offset(nXOriginSrc + src.origin.x, nYOriginSrc + src.origin.y);
  // The bounds are those of the whole source surface, passed along because `from` is not trimmed
  // and may reach past them.
  const gdi::SourceRows rows{src.rows.pixels, src.rows.stride, src.rows.Bounds()};
  if (dst.screen) {
    Painter p = screen_.Paint(*dst.clip);
    stretcher_.Stretch(p, to, rows, from, mode);
  } else {
    Painter p(dst.rows, *dst.clip);
    stretcher_.Stretch(p, to, rows, from, mode);
  }
  return TRUE;
}

}  // namespace drune::platform

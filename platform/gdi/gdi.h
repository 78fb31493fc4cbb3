// The drawing layer: device contexts, pens, brushes and bitmaps behind 16-bit
// handles. Window DCs draw onto the screen through the Screen, clipped to the
// window's visible region; memory DCs draw into their bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/screen.h"
#include "core/trace.h"
#include "drune/module.h"
#include "drune/win16.h"
#include "gdi/bitmaps.h"
#include "gdi/objects.h"
#include "gdi/stretch.h"
#include "gdi/window_geometry.h"
#include "gfx/painter.h"
#include "gfx/region.h"

namespace drune::platform {

class Gdi {
 public:
  static constexpr std::uint16_t kFirstHandle = gdi::ObjectTable::kFirstHandle;
  static constexpr std::uint16_t kLastHandle = gdi::ObjectTable::kLastHandle;
  static constexpr std::uint16_t kDefaultBitmap = gdi::ObjectTable::kDefaultBitmap;

  Gdi(Screen& screen, WindowGeometry& windows, Trace& trace,
      std::span<const drune::BinaryResource> bitmaps);
  ~Gdi();
  Gdi(const Gdi&) = delete;
  Gdi& operator=(const Gdi&) = delete;

  HDC GetDC(HWND hwnd);
  // A DC over the whole window, its frame included.
  HDC GetWindowDC(HWND hwnd);
  std::int16_t ReleaseDC(HWND hwnd, HDC hdc);
  HGDIOBJ GetStockObject(std::int16_t fnObject);
  HBRUSH CreateSolidBrush(COLORREF clrref);
  HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);
  BOOL DeleteObject(HGDIOBJ hgdiobj);
  BOOL Rectangle(HDC hdc, std::int16_t nLeftRect, std::int16_t nTopRect, std::int16_t nRightRect,
                 std::int16_t nBottomRect);
  HDC CreateCompatibleDC(HDC hdc);
  BOOL DeleteDC(HDC hdc);
  HBITMAP CreateCompatibleBitmap(HDC hdc, std::int16_t nWidth, std::int16_t nHeight);
  // Bitmap `idBitmap` of the module's resources; any nonzero instance is the module's.
  HBITMAP LoadBitmap(HINSTANCE hinst, UINT idBitmap);
  std::int16_t GetObject(HGDIOBJ hgdiobj, std::int16_t cbBuffer, void* lpvObject);
  BOOL BitBlt(HDC hdcDest, std::int16_t nXDest, std::int16_t nYDest, std::int16_t nWidth,
              std::int16_t nHeight, HDC hdcSrc, std::int16_t nXSrc, std::int16_t nYSrc,
              DWORD dwRop);
  BOOL StretchBlt(HDC hdcDest, std::int16_t nXOriginDest, std::int16_t nYOriginDest,
                  std::int16_t nWidthDest, std::int16_t nHeightDest, HDC hdcSrc,
                  std::int16_t nXOriginSrc, std::int16_t nYOriginSrc, std::int16_t nWidthSrc,
                  std::int16_t nHeightSrc, DWORD dwRop);
  std::int16_t SetStretchBltMode(HDC hdc, std::int16_t fnStretchMode);
  std::int16_t GetStretchBltMode(HDC hdc);

  // Draws through DC `hdc` with a painter in the DC's coordinates, draw(Painter&);
  // false when the DC cannot draw. The built-in windows paint this way.
  template <typename F>
  bool Paint(HDC hdc, F&& draw);

  // GDI objects alive that are not stock objects (DCs included).
  std::size_t LiveObjects() const { return objects_.Live(); }
  // The colour of a solid brush (stock or made); nothing for NULL_BRUSH or a non-brush.
  std::optional<Pixel> BrushPixel(HBRUSH hbrush) const;
  // A window is destroyed: free the DCs it still holds.
  void ReleaseWindowDcs(std::uint16_t hwnd);

 private:
  // Where a DC draws or reads: its pixel rows, the offset from DC to pixel
  // coordinates, and (for drawing) the region it may touch.
  struct Target {
    PixelRows rows;
    Point origin;
    const Region* clip = nullptr;
    bool screen = false;
    CopySource* source = nullptr;  // a bitmap's pool buffer, for queued copies
  };
  // Bitmap buffers in the store beyond which a new bitmap lands the queue first.
  static constexpr std::size_t kBuffersBeforeLanding = 32;

  HDC NewWindowDc(HWND hwnd, bool whole);
  void Deselect(gdi::Object& dc);
  // False when the DC cannot draw (or be read).
  bool Resolve(gdi::Object& dc, bool write, Target& t);
  void TraceBlt(const gdi::Object& dst, int x, int y, int w, int h);
  BOOL Copy(gdi::Object& dstDc, int x, int y, int w, int h, gdi::Object& srcDc, int sx, int sy);
  void Free(HANDLE h);

  Screen& screen_;
  WindowGeometry& windows_;
  Trace& trace_;
  gdi::ObjectTable objects_;
  gdi::BitmapStore bitmaps_;
  gdi::Stretcher stretcher_;
  Region bitmapClip_;  // a memory DC's clip: its whole bitmap
};

template <typename F>
bool Gdi::Paint(HDC hdc, F&& draw) {
  gdi::Object* dc = objects_.FindDc(hdc);
  Target t;
  if (dc == nullptr || !Resolve(*dc, true, t)) return false;
  if (t.screen) {
    Painter p = screen_.Paint(*t.clip, t.origin);
    draw(p);
  } else {
    Painter p(t.rows, *t.clip, t.origin);
    draw(p);
  }
  return true;
}

}  // namespace drune::platform

// The drawing layer: device contexts, pens, brushes and bitmaps behind 16-bit
// handles, drawing into the screen surface (window DCs) or into bitmaps
// (memory DCs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "drune/module.h"
#include "drune/win16.h"
#include "surface.h"
#include "trace.h"

namespace drune::platform {

// Implemented by the window manager; the GDI asks it where a window's client
// area is and tells it what changed on the screen.
class WindowDcSource {
 public:
  virtual ~WindowDcSource() = default;
  // Where `hwnd`'s client area starts on the screen, and the parts of it that are visible
  // (inside the screen, not under a window above it), in screen pixels. False: no such window.
  virtual bool ClientGeometry(std::uint16_t hwnd, Point& clientOrigin,
                              std::vector<Rect>& visible) = 0;
  // Pixels of the screen inside `r` changed (so the backend can present them).
  virtual void ScreenChanged(const Rect& r) = 0;
};

class Gdi {
 public:
  // Handles of GDI objects (DCs included): kFirstHandle + slot. The stock
  // objects take the first slots (GetStockObject index order, then the memory
  // DCs' default 1 x 1 bitmap); 0 is never a handle.
  static constexpr std::uint16_t kFirstHandle = 0x4000;
  static constexpr std::uint16_t kLastHandle = 0x7FFF;
  static constexpr std::uint16_t kDefaultBitmap = kFirstHandle + 9;

  Gdi(Surface& screen, WindowDcSource& windows, Trace& trace,
      std::span<const drune::BinaryResource> bitmaps);
  ~Gdi();
  Gdi(const Gdi&) = delete;
  Gdi& operator=(const Gdi&) = delete;

  HDC GetDC(HWND hwnd);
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

  // GDI objects alive that are not stock objects (DCs included).
  std::size_t LiveObjects() const;
  // The colour of a solid brush (stock or made); nothing for NULL_BRUSH or a non-brush.
  std::optional<Pixel> BrushPixel(HBRUSH hbrush) const;
  // A window is destroyed: free the DCs it still holds.
  void ReleaseWindowDcs(std::uint16_t hwnd);
  // Blits from bitmaps onto the screen are queued and written together (row by
  // row across a row of tiles) by the next call that draws, selects, deletes or
  // releases (ReleaseDC included), or here. Call it before reading or drawing
  // the screen outside the GDI; ScreenChanged comes once the pixels are there.
  void Flush();

 private:
  enum class Kind : std::uint8_t { Free, Pen, Brush, Bitmap, WindowDc, MemoryDc };

  struct Object {
    Kind kind = Kind::Free;
    bool stock = false;
    bool hollow = false;            // NULL_PEN, NULL_BRUSH
    Pixel color = 0;                // pen, brush
    std::uint32_t selections = 0;   // pen, brush: DCs it is selected into
    std::uint16_t nextFree = 0;     // free slots: the next free slot + 1, 0 ends the list
    // Bitmap.
    int width = 0;
    int height = 0;
    HDC selectedInto = 0;
    const Surface* shared = nullptr;  // decoded resource pixels until the first write
    std::vector<Pixel> pixels;        // own pixels otherwise
    // DC.
    HWND hwnd = 0;
    HPEN pen = 0;
    HBRUSH brush = 0;
    HBITMAP bitmap = 0;
    std::int16_t stretchMode = BLACKONWHITE;
  };

  // Where a DC draws: a pixel buffer, the offset from DC to buffer coordinates
  // and the rectangles (buffer coordinates) that may be touched.
  struct Target {
    Pixel* pixels = nullptr;
    int stride = 0;
    Rect bounds;
    Point origin;
    bool screen = false;
    bool stream = false;  // write around the cache
    std::span<const Rect> clip;
  };

  struct PendingBlit {
    Pixel* to;          // screen pixel at r's top left
    const Pixel* from;  // its source pixel
    int toStride;
    int fromStride;
    Rect r;             // screen rectangle
  };

  struct DecodedBitmap {
    UINT id = 0;
    std::span<const std::uint8_t> bytes;
    bool tried = false;
    std::optional<Surface> image;
  };

  Object* Find(HANDLE h, Kind kind);
  const Object* Find(HANDLE h, Kind kind) const;
  Object* FindDc(HDC h);
  HANDLE Allocate(Kind kind);
  void Free(HANDLE h);
  void Deselect(Object& dc);

  std::vector<Pixel> TakeBuffer(std::size_t pixels);
  void ReturnBuffer(std::vector<Pixel>&& buffer);
  bool MakeWritable(Object& bitmap);

  // Fills `t` for drawing into (`write`) or reading from DC `dc`; `clip` is the
  // storage for a window's visible rectangles. False when the DC cannot draw.
  bool ResolveTarget(Object& dc, bool write, std::vector<Rect>& clip, Target& t);
  void FillRect(const Target& t, Rect r, Pixel color);
  void NotifyScreen(const Target& t, const Rect& r);
  void TraceBlt(const Object& dst, int x, int y, int w, int h);
  void FlushBlits();
  BOOL Copy(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int sx, int sy);

  Surface& screen_;
  WindowDcSource& windows_;
  Trace& trace_;
  std::vector<DecodedBitmap> decoded_;
  std::vector<Object> objects_;
  std::uint16_t freeHead_ = 0;  // first free slot + 1
  std::size_t live_ = 0;
  std::vector<std::vector<Pixel>> pool_;
  std::vector<PendingBlit> pending_;
  // Scratch storage reused by every call, so drawing does not allocate.
  std::vector<Rect> dstClip_;
  std::vector<Rect> srcClip_;
  std::vector<int> colFirst_;
  std::vector<int> colLast_;
  std::vector<Pixel> rowCombined_;
  std::vector<Pixel> rowOut_;
};

}  // namespace drune::platform

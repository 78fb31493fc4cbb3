// The GDI operations of the API face: each reaches the platform's Gdi.
#include "drune/win16.h"
#include "system/platform.h"

using drune::platform::Platform;

namespace {
// Looks the platform up on each call instead of keeping a reference, so a new platform after an
// old one is found correctly. Current() aborts when none is alive, which makes every function
// below unusable before the platform is built and after it is gone.
drune::platform::Gdi& G() { return Platform::Current().gdi(); }
}  // namespace

HDC GetDC(HWND hwnd) { return G().GetDC(hwnd); }
std::int16_t ReleaseDC(HWND hwnd, HDC hdc) { return G().ReleaseDC(hwnd, hdc); }
HGDIOBJ GetStockObject(std::int16_t fnObject) { return G().GetStockObject(fnObject); }
HBRUSH CreateSolidBrush(COLORREF clrref) { return G().CreateSolidBrush(clrref); }
// By GDI convention the result is the object selected before. Callers keep it and select it back
// before they delete their own object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj) { return G().SelectObject(hdc, hgdiobj); }
BOOL DeleteObject(HGDIOBJ hgdiobj) { return G().DeleteObject(hgdiobj); }
// Coordinates are 16 bits wide and are narrowed at the call, before Gdi sees them: 40000 arrives
// as -25536.
BOOL Rectangle(HDC hdc, std::int16_t nLeftRect, std::int16_t nTopRect, std::int16_t nRightRect,
               std::int16_t nBottomRect) {
  return G().Rectangle(hdc, nLeftRect, nTopRect, nRightRect, nBottomRect);
}
HDC CreateCompatibleDC(HDC hdc) { return G().CreateCompatibleDC(hdc); }
BOOL DeleteDC(HDC hdc) { return G().DeleteDC(hdc); }
HBITMAP CreateCompatibleBitmap(HDC hdc, std::int16_t nWidth, std::int16_t nHeight) {
  return G().CreateCompatibleBitmap(hdc, nWidth, nHeight);
}
HBITMAP LoadBitmap(HINSTANCE hinst, UINT idBitmap) { return G().LoadBitmap(hinst, idBitmap); }
std::int16_t GetObject(HGDIOBJ hgdiobj, std::int16_t cbBuffer, void* lpvObject) {
  return G().GetObject(hgdiobj, cbBuffer, lpvObject);
}
BOOL BitBlt(HDC hdcDest, std::int16_t nXDest, std::int16_t nYDest, std::int16_t nWidth,
            std::int16_t nHeight, HDC hdcSrc, std::int16_t nXSrc, std::int16_t nYSrc, DWORD dwRop) {
  return G().BitBlt(hdcDest, nXDest, nYDest, nWidth, nHeight, hdcSrc, nXSrc, nYSrc, dwRop);
}
// The eight positions and sizes share one type, so a swapped pair still compiles. The order is x,
// y, width, height for the destination, then the same for the source.
BOOL StretchBlt(HDC hdcDest, std::int16_t nXOriginDest, std::int16_t nYOriginDest,
                std::int16_t nWidthDest, std::int16_t nHeightDest, HDC hdcSrc,
                std::int16_t nXOriginSrc, std::int16_t nYOriginSrc, std::int16_t nWidthSrc,
                std::int16_t nHeightSrc, DWORD dwRop) {
  return G().StretchBlt(hdcDest, nXOriginDest, nYOriginDest, nWidthDest, nHeightDest, hdcSrc,
                        nXOriginSrc, nYOriginSrc, nWidthSrc, nHeightSrc, dwRop);
}
std::int16_t SetStretchBltMode(HDC hdc, std::int16_t fnStretchMode) {
  return G().SetStretchBltMode(hdc, fnStretchMode);
}
std::int16_t GetStretchBltMode(HDC hdc) { return G().GetStretchBltMode(hdc); }

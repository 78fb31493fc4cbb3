// The saver's two drawing ticks made directly on a Gdi, call for call as the
// saver window makes them, for the GDI's own tests and benchmarks.
#pragma once

#include "drune/win16.h"
#include "gdi/gdi.h"

namespace drune::testing {

// One tiling tick at tile edge `size` over a w x h client area; gives the blit count.
inline int ModelTilingTick(platform::Gdi& gdi, HWND hwnd, HINSTANCE inst, int w, int h, int size) {
  HDC hDC = gdi.GetDC(hwnd);
  HBRUSH hbrush = gdi.CreateSolidBrush(RGB(255, 255, 255));
  HBITMAP bitmap = gdi.LoadBitmap(inst, 103);
  BITMAP bmp{};
  gdi.GetObject(bitmap, sizeof bmp, &bmp);
  HDC cHDC = gdi.CreateCompatibleDC(hDC);
  HGDIOBJ oldBitmap = gdi.SelectObject(cHDC, bitmap);
  HDC dHDC = gdi.CreateCompatibleDC(cHDC);
  const auto s = static_cast<std::int16_t>(size);
  HBITMAP bitmap2 = gdi.CreateCompatibleBitmap(hDC, s, s);
  HGDIOBJ old2Bitmap = gdi.SelectObject(dHDC, bitmap2);
  gdi.StretchBlt(dHDC, 0, 0, s, s, cHDC, 0, 0, bmp.bmWidth, bmp.bmHeight, SRCCOPY);
  const int xscroll = ((w / 2 - size / 2) % size) - size;
  const int yscroll = ((h / 2 - size / 2) % size) - size;
  int blits = 0;
  for (int y = 0; y + yscroll < h; y += size) {
    for (int x = 0; x + xscroll < w; x += size) {
      gdi.BitBlt(hDC, static_cast<std::int16_t>(x + xscroll), static_cast<std::int16_t>(y + yscroll),
                 s, s, dHDC, 0, 0, SRCCOPY);
      ++blits;
    }
  }
  gdi.SelectObject(cHDC, oldBitmap);
  gdi.SelectObject(dHDC, old2Bitmap);
  gdi.DeleteDC(cHDC);
  gdi.DeleteDC(dHDC);
  gdi.DeleteObject(bitmap);
  gdi.DeleteObject(bitmap2);
  gdi.SelectObject(hDC, gdi.GetStockObject(BLACK_BRUSH));
  gdi.SelectObject(hDC, gdi.GetStockObject(BLACK_PEN));
  gdi.DeleteObject(hbrush);
  gdi.ReleaseDC(hwnd, hDC);
  return blits;
}

// The picture tick: white with the default pen's frame, the picture centred.
inline void ModelPictureTick(platform::Gdi& gdi, HWND hwnd, HINSTANCE inst, int w, int h) {
  HDC hDC = gdi.GetDC(hwnd);
  HBRUSH hbrush = gdi.CreateSolidBrush(RGB(255, 255, 255));
  gdi.SelectObject(hDC, hbrush);
  gdi.Rectangle(hDC, 0, 0, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
  HBITMAP bitmap = gdi.LoadBitmap(inst, 105);
  BITMAP bmp{};
  gdi.GetObject(bitmap, sizeof bmp, &bmp);
  HDC cHDC = gdi.CreateCompatibleDC(hDC);
  HGDIOBJ oldBitmap = gdi.SelectObject(cHDC, bitmap);
  gdi.BitBlt(hDC, static_cast<std::int16_t>(w / 2 - bmp.bmWidth / 2),
             static_cast<std::int16_t>(h / 2 - bmp.bmHeight / 2), bmp.bmWidth, bmp.bmHeight, cHDC, 0,
             0, SRCCOPY);
  gdi.SelectObject(cHDC, oldBitmap);
  gdi.DeleteDC(cHDC);
  gdi.DeleteObject(bitmap);
  gdi.SelectObject(hDC, gdi.GetStockObject(BLACK_BRUSH));
  gdi.SelectObject(hDC, gdi.GetStockObject(BLACK_PEN));
  gdi.DeleteObject(hbrush);
  gdi.ReleaseDC(hwnd, hDC);
}

}  // namespace drune::testing

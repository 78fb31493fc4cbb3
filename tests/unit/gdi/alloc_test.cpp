// Steady-state drawing does not touch the heap.
#include <gtest/gtest.h>

#include "embedded.h"
#include "gdi.h"
#include "gdi_fixture.h"
#include "support/alloc_counter.h"

namespace drune::platform {
namespace {

// One saver tick: tiles at `size` over the whole client area, or the picture.
void Tick(Gdi& gdi, int w, int h, int size, bool picture) {
  constexpr HWND kWin = 0x12;
  HDC hdc = gdi.GetDC(kWin);
  HBRUSH white = gdi.CreateSolidBrush(RGB(255, 255, 255));
  BITMAP bmp{};
  if (!picture) {
    HBITMAP bitmap = gdi.LoadBitmap(1, 103);
    gdi.GetObject(bitmap, sizeof bmp, &bmp);
    HDC c = gdi.CreateCompatibleDC(hdc);
    HGDIOBJ old = gdi.SelectObject(c, bitmap);
    HDC d = gdi.CreateCompatibleDC(c);
    HBITMAP tile = gdi.CreateCompatibleBitmap(hdc, static_cast<std::int16_t>(size), static_cast<std::int16_t>(size));
    HGDIOBJ old2 = gdi.SelectObject(d, tile);
    const auto s = static_cast<std::int16_t>(size);
    gdi.StretchBlt(d, 0, 0, s, s, c, 0, 0, bmp.bmWidth, bmp.bmHeight, SRCCOPY);
    const int xs = ((w / 2 - size / 2) % size) - size, ys = ((h / 2 - size / 2) % size) - size;
    for (int y = 0; y + ys < h; y += size) {
      for (int x = 0; x + xs < w; x += size) {
        gdi.BitBlt(hdc, static_cast<std::int16_t>(x + xs), static_cast<std::int16_t>(y + ys), s, s, d, 0, 0, SRCCOPY);
      }
    }
    gdi.SelectObject(c, old);
    gdi.SelectObject(d, old2);
    gdi.DeleteDC(c);
    gdi.DeleteDC(d);
    gdi.DeleteObject(bitmap);
    gdi.DeleteObject(tile);
  } else {
    gdi.SelectObject(hdc, white);
    gdi.Rectangle(hdc, 0, 0, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    HBITMAP bitmap = gdi.LoadBitmap(1, 105);
    gdi.GetObject(bitmap, sizeof bmp, &bmp);
    HDC c = gdi.CreateCompatibleDC(hdc);
    HGDIOBJ old = gdi.SelectObject(c, bitmap);
    gdi.BitBlt(hdc, static_cast<std::int16_t>((w - bmp.bmWidth) / 2), static_cast<std::int16_t>((h - bmp.bmHeight) / 2),
               bmp.bmWidth, bmp.bmHeight, c, 0, 0, SRCCOPY);
    gdi.SelectObject(c, old);
    gdi.DeleteDC(c);
    gdi.DeleteObject(bitmap);
  }
  gdi.SelectObject(hdc, gdi.GetStockObject(BLACK_BRUSH));
  gdi.SelectObject(hdc, gdi.GetStockObject(BLACK_PEN));
  gdi.DeleteObject(white);
  gdi.ReleaseDC(kWin, hdc);
}

TEST(GdiHeap, TicksDoNotAllocateOnceWarm) {
  Surface screen(640, 480);
  testing::FakeWindows windows;
  windows.recordChanges = false;
  windows.windows[0x12] = {{0, 0}, {{0, 0, 640, 480}}};
  Trace trace;
  Gdi gdi(screen, windows, trace, EmbeddedBitmaps());
  // A whole swing of the tile edge, up and down, and the picture.
  auto cycle = [&] {
    for (int size = 70; size <= 250; size += 2) Tick(gdi, 640, 480, size, false);
    Tick(gdi, 640, 480, 250, true);
    for (int size = 250; size >= 70; size -= 2) Tick(gdi, 640, 480, size, false);
  };
  cycle();
  drune::testing::StartCountingAllocations();
  cycle();
  EXPECT_EQ(drune::testing::StopCountingAllocations(), 0);
  EXPECT_EQ(gdi.LiveObjects(), 0u);
}

}  // namespace
}  // namespace drune::platform

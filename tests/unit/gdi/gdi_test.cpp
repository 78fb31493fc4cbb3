#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

#include "gfx/dib.h"
#include "embedded.h"
#include "gdi/gdi.h"
#include "support/gdi_model_tick.h"
#include "unit/gdi/gdi_fixture.h"
#include "core/trace.h"

namespace drune::platform {
namespace {

using testing::FakeWindows;
using testing::TestScreen;
using testing::MakeDib;

constexpr HWND kWin = 0x12;     // the window under test
constexpr HWND kScreen = 0x20;  // covers the whole screen, for reading pixels back
constexpr HWND kDialog = 0x30;  // a window over part of kWin, where a test puts one
constexpr HINSTANCE kInst = 1;
constexpr UINT kNoise = 50;     // 16 x 12 pixels of unrelated colours
constexpr UINT kBroken = 51;    // not a bitmap file
constexpr Pixel kBackground = 0x111111;

std::uint32_t NextRandom(std::uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

std::vector<std::uint8_t> NoiseDib() {
  std::uint32_t seed = 7;
  std::vector<Pixel> palette(256);
  for (Pixel& p : palette) p = NextRandom(seed) & 0xFFFFFF;
  std::vector<std::vector<int>> rows(12, std::vector<int>(16));
  for (auto& row : rows) {
    for (int& v : row) v = static_cast<int>(NextRandom(seed) & 0xFF);
  }
  return MakeDib(8, palette, rows);
}

class GdiTest : public ::testing::Test {
 protected:
  GdiTest() : noise_(NoiseDib()), broken_{'B', 'M', 1, 2, 3} {
    for (const auto& r : EmbeddedBitmaps()) resources_.push_back(r);
    resources_.push_back({kNoise, noise_});
    resources_.push_back({kBroken, broken_});
    Reset(64, 48);
  }

  void Reset(int w, int h) {
    gdi_.reset();
    screen_ = std::make_unique<TestScreen>(w, h, kBackground);
    windows_.windows.clear();
    windows_.windows[kWin] = {{10, 5}, {{10, 5, 50, 40}}};
    windows_.windows[kScreen] = {{0, 0}, {{0, 0, w, h}}};
    gdi_ = std::make_unique<Gdi>(screen_->screen(), windows_, trace_, resources_);
  }

  Surface Decoded(UINT id) {
    for (const auto& r : resources_) {
      if (r.id == id) return *DecodeDib(r.bytes);
    }
    return {};
  }

  // A memory DC holding a new w x h bitmap: {dc, bitmap}.
  std::pair<HDC, HBITMAP> MemoryBitmap(int w, int h) {
    HDC dc = gdi_->CreateCompatibleDC(0);
    HBITMAP bm = gdi_->CreateCompatibleBitmap(dc, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    EXPECT_NE(gdi_->SelectObject(dc, bm), 0);
    return {dc, bm};
  }

  // The pixels of the bitmap in memory DC `dc`, by way of the screen.
  Surface ReadBack(HDC dc, int w, int h) {
    HDC screen = gdi_->GetDC(kScreen);
    screen_->Fill(screen_->Bounds(), 0xDEAD00);
    EXPECT_EQ(gdi_->BitBlt(screen, 0, 0, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h),
                           dc, 0, 0, SRCCOPY), TRUE);
    gdi_->ReleaseDC(kScreen, screen);
    Surface out(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out.Row(y)[x] = screen_->At(x, y);
    }
    return out;
  }

  std::vector<std::uint8_t> noise_;
  std::vector<std::uint8_t> broken_;
  std::vector<BinaryResource> resources_;
  std::unique_ptr<TestScreen> screen_;
  FakeWindows windows_;
  Trace trace_;
  std::unique_ptr<Gdi> gdi_;
};

// What a stretch puts at destination pixel (i, j), by the rule: where an axis
// shrinks, the combination of every source pixel whose scaled position falls
// on it; where it grows, the one source pixel it repeats. Nothing when every
// such source pixel lies outside the source.
std::optional<Pixel> ExpectedStretch(const Surface& s, int sx, int sy, int sw, int sh, int dw, int dh,
                                     int i, int j, std::int16_t mode) {
  auto sources = [](int n, int src, int dst) {
    std::vector<int> out;
    if (src > dst) {
      for (int k = 0; k < src; ++k) {
        if (static_cast<long long>(k) * dst / src == n) out.push_back(k);
      }
    } else {
      out.push_back(static_cast<int>(static_cast<long long>(n) * src / dst));
    }
    return out;
  };
  std::optional<Pixel> v;
  for (int r : sources(j, sh, dh)) {
    for (int c : sources(i, sw, dw)) {
      int x = sx + c, y = sy + r;
      if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) continue;
      Pixel p = s.At(x, y);
      if (!v) {
        v = p;
      } else if (mode == BLACKONWHITE) {
        *v &= p;
      } else if (mode == WHITEONBLACK) {
        *v |= p;
      }
    }
  }
  return v;
}

TEST_F(GdiTest, WindowDcHasDefaultAttributes) {
  HDC dc = gdi_->GetDC(kWin);
  ASSERT_NE(dc, 0);
  EXPECT_GE(dc, Gdi::kFirstHandle);
  EXPECT_EQ(gdi_->GetStretchBltMode(dc), BLACKONWHITE);
  EXPECT_EQ(gdi_->SelectObject(dc, gdi_->GetStockObject(WHITE_PEN)), gdi_->GetStockObject(BLACK_PEN));
  EXPECT_EQ(gdi_->SelectObject(dc, gdi_->GetStockObject(BLACK_BRUSH)), gdi_->GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(gdi_->SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(gdi_->SetStretchBltMode(dc, 9), 0);
  EXPECT_EQ(gdi_->GetStretchBltMode(dc), COLORONCOLOR);
  EXPECT_EQ(gdi_->ReleaseDC(kWin, dc), 1);

  // A fresh DC does not keep what the last one was given.
  dc = gdi_->GetDC(kWin);
  EXPECT_EQ(gdi_->GetStretchBltMode(dc), BLACKONWHITE);
  EXPECT_EQ(gdi_->SelectObject(dc, gdi_->GetStockObject(NULL_PEN)), gdi_->GetStockObject(BLACK_PEN));
  EXPECT_EQ(gdi_->ReleaseDC(kScreen, dc), 0) << "released for the wrong window";
  EXPECT_EQ(gdi_->ReleaseDC(kWin, dc), 1);
  EXPECT_EQ(gdi_->ReleaseDC(kWin, dc), 0) << "released twice";

  EXPECT_EQ(gdi_->GetDC(0x99), 0) << "no such window";
  EXPECT_EQ(gdi_->LiveObjects(), 0u);
}

TEST_F(GdiTest, StockObjects) {
  std::set<HGDIOBJ> seen;
  for (std::int16_t i = WHITE_BRUSH; i <= NULL_PEN; ++i) {
    HGDIOBJ h = gdi_->GetStockObject(i);
    EXPECT_NE(h, 0);
    EXPECT_EQ(gdi_->GetStockObject(i), h);
    seen.insert(h);
    EXPECT_EQ(gdi_->DeleteObject(h), FALSE) << "stock object " << i;
  }
  EXPECT_EQ(seen.size(), 9u);
  EXPECT_EQ(gdi_->GetStockObject(-1), 0);
  EXPECT_EQ(gdi_->GetStockObject(9), 0);
  EXPECT_EQ(gdi_->LiveObjects(), 0u);

  EXPECT_EQ(gdi_->BrushPixel(gdi_->GetStockObject(WHITE_BRUSH)), 0xFFFFFFu);
  EXPECT_EQ(gdi_->BrushPixel(gdi_->GetStockObject(LTGRAY_BRUSH)), 0xC0C0C0u);
  EXPECT_EQ(gdi_->BrushPixel(gdi_->GetStockObject(GRAY_BRUSH)), 0x808080u);
  EXPECT_EQ(gdi_->BrushPixel(gdi_->GetStockObject(DKGRAY_BRUSH)), 0x404040u);
  EXPECT_EQ(gdi_->BrushPixel(gdi_->GetStockObject(BLACK_BRUSH)), 0u);
  EXPECT_EQ(gdi_->BrushPixel(gdi_->GetStockObject(NULL_BRUSH)), std::nullopt);
  EXPECT_EQ(gdi_->BrushPixel(gdi_->GetStockObject(BLACK_PEN)), std::nullopt);
  HBRUSH b = gdi_->CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(gdi_->BrushPixel(b), 0x123456u);
  EXPECT_EQ(gdi_->LiveObjects(), 1u);
  EXPECT_EQ(gdi_->DeleteObject(b), TRUE);
  EXPECT_EQ(gdi_->DeleteObject(b), FALSE) << "deleted twice";
  EXPECT_EQ(gdi_->BrushPixel(b), std::nullopt);
}

TEST_F(GdiTest, RectangleOutlinesWithPenAndFillsWithBrush) {
  struct Case {
    std::int16_t pen;
    std::int16_t brush;
    // Expected at the corner, an edge's middle, inside, and on the far edges.
    Pixel corner, inside, right, bottom;
  };
  const Pixel bg = kBackground;
  const Case cases[] = {
      {BLACK_PEN, WHITE_BRUSH, 0x000000, 0xFFFFFF, 0x000000, 0x000000},
      {WHITE_PEN, BLACK_BRUSH, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF},
      {BLACK_PEN, NULL_BRUSH, 0x000000, bg, 0x000000, 0x000000},
      // Without a pen the fill stops one short of the right and bottom edges.
      {NULL_PEN, GRAY_BRUSH, 0x808080, 0x808080, bg, bg},
      {NULL_PEN, NULL_BRUSH, bg, bg, bg, bg},
  };
  for (const Case& c : cases) {
    screen_->Fill(screen_->Bounds(), bg);
    HDC dc = gdi_->GetDC(kWin);
    gdi_->SelectObject(dc, gdi_->GetStockObject(c.pen));
    gdi_->SelectObject(dc, gdi_->GetStockObject(c.brush));
    // Client coordinates: the window's client area starts at (10, 5).
    ASSERT_EQ(gdi_->Rectangle(dc, 2, 3, 12, 9), TRUE);
    EXPECT_EQ(screen_->At(12, 8), c.corner) << c.pen << "/" << c.brush;
    EXPECT_EQ(screen_->At(17, 11), c.inside);
    EXPECT_EQ(screen_->At(21, 11), c.right);
    EXPECT_EQ(screen_->At(17, 13), c.bottom);
    EXPECT_EQ(screen_->At(22, 11), bg) << "past the right edge";
    EXPECT_EQ(screen_->At(17, 14), bg) << "past the bottom edge";
    EXPECT_EQ(screen_->At(11, 11), bg) << "left of the left edge";
    gdi_->ReleaseDC(kWin, dc);
  }

  // Corners given the wrong way round make the same shape; an empty one draws nothing.
  screen_->Fill(screen_->Bounds(), bg);
  HDC dc = gdi_->GetDC(kWin);
  EXPECT_EQ(gdi_->Rectangle(dc, 12, 9, 2, 3), TRUE);
  EXPECT_EQ(screen_->At(12, 8), 0u);
  EXPECT_EQ(screen_->At(17, 11), 0xFFFFFFu);
  screen_->Fill(screen_->Bounds(), bg);
  EXPECT_EQ(gdi_->Rectangle(dc, 5, 5, 5, 9), TRUE);
  EXPECT_EQ(screen_->At(15, 11), bg);
  gdi_->ReleaseDC(kWin, dc);
  EXPECT_EQ(gdi_->Rectangle(dc, 0, 0, 5, 5), FALSE) << "released DC";
  EXPECT_EQ(gdi_->Rectangle(gdi_->GetStockObject(WHITE_BRUSH), 0, 0, 5, 5), FALSE);
}

TEST_F(GdiTest, WindowDcClipsToVisibleParts) {
  // The client area (origin 10,5) is partly covered: two strips stay visible.
  windows_.windows[kWin].visible = {{10, 5, 30, 20}, {40, 5, 60, 20}};
  HDC dc = gdi_->GetDC(kWin);
  HBRUSH red = gdi_->CreateSolidBrush(RGB(255, 0, 0));
  gdi_->SelectObject(dc, red);
  gdi_->SelectObject(dc, gdi_->GetStockObject(NULL_PEN));
  screen_->TakeChanged();
  // Far larger than the screen on every side.
  ASSERT_EQ(gdi_->Rectangle(dc, -1000, -1000, 1000, 1000), TRUE);
  for (int y = 0; y < screen_->Height(); ++y) {
    for (int x = 0; x < screen_->Width(); ++x) {
      bool visible = y >= 5 && y < 20 && ((x >= 10 && x < 30) || (x >= 40 && x < 60));
      ASSERT_EQ(screen_->At(x, y), visible ? 0xFF0000u : kBackground) << x << "," << y;
    }
  }
  std::vector<Rect> expected = {{10, 5, 30, 20}, {40, 5, 60, 20}};
  EXPECT_EQ(screen_->TakeChanged(), expected);

  // A blit is clipped the same way.
  screen_->Fill(screen_->Bounds(), kBackground);
  HBITMAP noise = gdi_->LoadBitmap(kInst, kNoise);
  HDC mem = gdi_->CreateCompatibleDC(dc);
  gdi_->SelectObject(mem, noise);
  Surface src = Decoded(kNoise);
  ASSERT_EQ(gdi_->BitBlt(dc, 15, 0, 16, 12, mem, 0, 0, SRCCOPY), TRUE);
  screen_->Land();
  for (int y = 0; y < screen_->Height(); ++y) {
    for (int x = 0; x < screen_->Width(); ++x) {
      bool inBlit = x >= 25 && x < 41 && y >= 5 && y < 17;
      bool visible = y >= 5 && y < 20 && ((x >= 10 && x < 30) || (x >= 40 && x < 60));
      Pixel want = inBlit && visible ? src.At(x - 25, y - 5) : kBackground;
      ASSERT_EQ(screen_->At(x, y), want) << x << "," << y;
    }
  }

  // Once the window is gone its DC draws nothing.
  windows_.windows.erase(kWin);
  screen_->Fill(screen_->Bounds(), kBackground);
  EXPECT_EQ(gdi_->Rectangle(dc, 0, 0, 10, 10), FALSE);
  EXPECT_EQ(gdi_->BitBlt(dc, 0, 0, 16, 12, mem, 0, 0, SRCCOPY), FALSE);
  EXPECT_EQ(screen_->At(12, 7), kBackground);

  // Destroying the window frees its DCs, so the brush it held can go.
  EXPECT_EQ(gdi_->DeleteObject(red), FALSE);
  gdi_->ReleaseWindowDcs(kWin);
  EXPECT_EQ(gdi_->DeleteObject(red), TRUE);
  EXPECT_EQ(gdi_->ReleaseDC(kWin, dc), 0);
  gdi_->DeleteDC(mem);
  gdi_->DeleteObject(noise);
  EXPECT_EQ(gdi_->LiveObjects(), 0u);
}

TEST_F(GdiTest, SelectObjectReturnsWhatItReplaced) {
  HDC mem = gdi_->CreateCompatibleDC(0);
  ASSERT_NE(mem, 0);
  HBITMAP bm = gdi_->CreateCompatibleBitmap(mem, 8, 6);
  ASSERT_NE(bm, 0);

  // A memory DC starts with the 1 x 1 default bitmap.
  HGDIOBJ first = gdi_->SelectObject(mem, bm);
  EXPECT_EQ(first, Gdi::kDefaultBitmap);
  BITMAP info{};
  EXPECT_EQ(gdi_->GetObject(first, sizeof info, &info), 14);
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(info.bmHeight, 1);
  EXPECT_EQ(gdi_->DeleteObject(first), FALSE);
  EXPECT_EQ(gdi_->SelectObject(mem, bm), bm) << "selecting it again";

  HBRUSH brush = gdi_->CreateSolidBrush(0);
  EXPECT_EQ(gdi_->SelectObject(mem, brush), gdi_->GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(gdi_->SelectObject(mem, gdi_->GetStockObject(BLACK_BRUSH)), brush);

  // Bad handles, wrong kinds: refused, nothing changes.
  HDC other = gdi_->CreateCompatibleDC(mem);
  HDC window = gdi_->GetDC(kWin);
  const HGDIOBJ refused[] = {0, 1, kWin, 0xFFFF, Gdi::kLastHandle, other, window};
  for (HGDIOBJ h : refused) EXPECT_EQ(gdi_->SelectObject(mem, h), 0) << h;
  EXPECT_EQ(gdi_->SelectObject(0, brush), 0);
  EXPECT_EQ(gdi_->SelectObject(brush, brush), 0);
  EXPECT_EQ(gdi_->SelectObject(window, bm), 0) << "a window DC holds no bitmap";
  EXPECT_EQ(gdi_->SelectObject(other, bm), 0) << "already in another DC";
  EXPECT_EQ(gdi_->SelectObject(other, Gdi::kDefaultBitmap), Gdi::kDefaultBitmap);

  // Still selected: not deleted. Selected out or its DC gone: deleted.
  EXPECT_EQ(gdi_->DeleteObject(bm), FALSE);
  EXPECT_EQ(gdi_->SelectObject(mem, first), bm);
  EXPECT_EQ(gdi_->SelectObject(other, bm), Gdi::kDefaultBitmap);
  EXPECT_EQ(gdi_->DeleteDC(other), TRUE);
  EXPECT_EQ(gdi_->DeleteObject(bm), TRUE);
  EXPECT_EQ(gdi_->SelectObject(mem, bm), 0) << "deleted";

  EXPECT_EQ(gdi_->SelectObject(window, brush), gdi_->GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(gdi_->DeleteObject(brush), FALSE);
  gdi_->SelectObject(window, gdi_->GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(gdi_->DeleteObject(brush), TRUE);

  // DCs go only their own way.
  EXPECT_EQ(gdi_->DeleteObject(mem), FALSE);
  EXPECT_EQ(gdi_->DeleteDC(window), FALSE);
  EXPECT_EQ(gdi_->ReleaseDC(kWin, mem), 0);
  EXPECT_EQ(gdi_->CreateCompatibleDC(brush), 0);
  EXPECT_EQ(gdi_->DeleteDC(mem), TRUE);
  EXPECT_EQ(gdi_->DeleteDC(mem), FALSE);
  EXPECT_EQ(gdi_->ReleaseDC(kWin, window), 1);
  EXPECT_EQ(gdi_->LiveObjects(), 0u);
}

TEST_F(GdiTest, BitmapsAndGetObject) {
  HDC dc = gdi_->GetDC(kWin);
  HBITMAP bm = gdi_->CreateCompatibleBitmap(dc, 30, 20);
  ASSERT_NE(bm, 0);
  std::uint8_t buffer[20];
  std::fill(std::begin(buffer), std::end(buffer), 0xAB);
  EXPECT_EQ(gdi_->GetObject(bm, sizeof buffer, buffer), 14);
  BITMAP info;
  std::memcpy(&info, buffer, sizeof info);
  EXPECT_EQ(info.bmWidth, 30);
  EXPECT_EQ(info.bmHeight, 20);
  EXPECT_EQ(buffer[14], 0xAB) << "wrote past the record";
  std::fill(std::begin(buffer), std::end(buffer), 0xAB);
  EXPECT_EQ(gdi_->GetObject(bm, 4, buffer), 4);
  EXPECT_EQ(buffer[2], 30);
  EXPECT_EQ(buffer[4], 0xAB);
  EXPECT_EQ(gdi_->GetObject(bm, 0, buffer), 0);
  EXPECT_EQ(gdi_->GetObject(bm, 14, nullptr), 0);
  EXPECT_EQ(gdi_->GetObject(dc, 14, buffer), 0);
  EXPECT_EQ(gdi_->GetObject(gdi_->GetStockObject(BLACK_BRUSH), 14, buffer), 0);

  // A new bitmap is black.
  HDC mem = gdi_->CreateCompatibleDC(dc);
  gdi_->SelectObject(mem, bm);
  Surface pixels = ReadBack(mem, 30, 20);
  EXPECT_EQ(pixels.At(0, 0), 0u);
  EXPECT_EQ(pixels.At(29, 19), 0u);

  EXPECT_EQ(gdi_->CreateCompatibleBitmap(0, 4, 4), 0) << "needs a DC";
  EXPECT_EQ(gdi_->CreateCompatibleBitmap(bm, 4, 4), 0);
  EXPECT_EQ(gdi_->CreateCompatibleBitmap(dc, 0, 4), 0);
  EXPECT_EQ(gdi_->CreateCompatibleBitmap(dc, 4, -1), 0);
  EXPECT_EQ(gdi_->CreateCompatibleBitmap(dc, 32767, 32767), 0) << "too large";
  gdi_->DeleteDC(mem);
  gdi_->DeleteObject(bm);
  gdi_->ReleaseDC(kWin, dc);
  EXPECT_EQ(gdi_->LiveObjects(), 0u);
}

TEST_F(GdiTest, LoadBitmapSharesDecodedPixelsUntilWritten) {
  EXPECT_EQ(gdi_->LoadBitmap(kInst, 104), 0) << "no such bitmap";
  EXPECT_EQ(gdi_->LoadBitmap(kInst, kBroken), 0);
  EXPECT_EQ(gdi_->LoadBitmap(kInst, kBroken), 0);
  EXPECT_EQ(gdi_->LoadBitmap(0, 103), 0) << "not the module's instance";
  EXPECT_EQ(gdi_->LiveObjects(), 0u);

  for (UINT id : {UINT{103}, UINT{105}}) {
    HBITMAP bm = gdi_->LoadBitmap(kInst, id);
    ASSERT_NE(bm, 0);
    BITMAP info{};
    ASSERT_EQ(gdi_->GetObject(bm, sizeof info, &info), 14);
    EXPECT_EQ(info.bmWidth, id == 103 ? 340 : 465);
    EXPECT_EQ(info.bmHeight, id == 103 ? 200 : 465);
    gdi_->DeleteObject(bm);
  }

  const Surface want = Decoded(kNoise);
  HBITMAP a = gdi_->LoadBitmap(kInst, kNoise);
  HBITMAP b = gdi_->LoadBitmap(kInst, kNoise);
  ASSERT_NE(a, b);
  HDC ma = gdi_->CreateCompatibleDC(0);
  HDC mb = gdi_->CreateCompatibleDC(0);
  gdi_->SelectObject(ma, a);
  gdi_->SelectObject(mb, b);
  // Draw into one, then blit the other onto it: a copy within shared pixels.
  gdi_->SelectObject(ma, gdi_->GetStockObject(BLACK_BRUSH));
  gdi_->Rectangle(ma, 0, 0, 16, 12);
  Surface drawn = ReadBack(ma, 16, 12);
  EXPECT_EQ(drawn.At(5, 5), 0u);
  Surface untouched = ReadBack(mb, 16, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(untouched.At(x, y), want.At(x, y));
  }
  gdi_->BitBlt(mb, 0, 0, 8, 12, ma, 0, 0, SRCCOPY);
  gdi_->SelectObject(ma, gdi_->GetStockObject(WHITE_BRUSH));
  gdi_->DeleteDC(ma);
  gdi_->DeleteObject(a);
  Surface half = ReadBack(mb, 16, 12);
  EXPECT_EQ(half.At(3, 3), 0u);
  EXPECT_EQ(half.At(12, 3), want.At(12, 3));
  // A fresh load still has the resource's own pixels.
  HBITMAP c = gdi_->LoadBitmap(kInst, kNoise);
  HDC mc = gdi_->CreateCompatibleDC(0);
  gdi_->SelectObject(mc, c);
  Surface fresh = ReadBack(mc, 16, 12);
  EXPECT_EQ(fresh.At(3, 3), want.At(3, 3));
  gdi_->DeleteDC(mb);
  gdi_->DeleteDC(mc);
  gdi_->DeleteObject(b);
  gdi_->DeleteObject(c);
  EXPECT_EQ(gdi_->LiveObjects(), 0u);
}

TEST_F(GdiTest, BitBltClipsToSourceAndDestination) {
  const Surface src = Decoded(kNoise);
  HBITMAP noise = gdi_->LoadBitmap(kInst, kNoise);
  HDC mem = gdi_->CreateCompatibleDC(0);
  gdi_->SelectObject(mem, noise);
  auto [dst, bm] = MemoryBitmap(20, 10);
  struct Case {
    int x, y, w, h, sx, sy;
  };
  const Case cases[] = {
      {0, 0, 16, 10, 0, 0},     // plain
      {-5, -3, 16, 12, 0, 0},   // off the destination's top left
      {8, 4, 30, 30, 0, 0},     // past the destination's and the source's far edges
      {2, 1, 10, 8, -4, -2},    // starting outside the source
      {0, 0, 20, 10, 10, 6},    // running off the source
  };
  for (const Case& c : cases) {
    // Reset the destination to black.
    gdi_->SelectObject(dst, gdi_->GetStockObject(BLACK_BRUSH));
    gdi_->SelectObject(dst, gdi_->GetStockObject(NULL_PEN));
    gdi_->Rectangle(dst, 0, 0, 21, 11);
    ASSERT_EQ(gdi_->BitBlt(dst, static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y),
                           static_cast<std::int16_t>(c.w), static_cast<std::int16_t>(c.h), mem,
                           static_cast<std::int16_t>(c.sx), static_cast<std::int16_t>(c.sy), SRCCOPY),
              TRUE);
    Surface got = ReadBack(dst, 20, 10);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        int u = x - c.x, v = y - c.y;
        int su = c.sx + u, sv = c.sy + v;
        bool copied = u >= 0 && v >= 0 && u < c.w && v < c.h && su >= 0 && sv >= 0 && su < 16 && sv < 12;
        ASSERT_EQ(got.At(x, y), copied ? src.At(su, sv) : 0u)
            << "case " << c.x << "," << c.y << " at " << x << "," << y;
      }
    }
  }

  // Refused: negative extents, other raster operations, bad DCs. Zero extents do nothing.
  EXPECT_EQ(gdi_->BitBlt(dst, 0, 0, -4, 4, mem, 0, 0, SRCCOPY), FALSE);
  EXPECT_EQ(gdi_->BitBlt(dst, 0, 0, 4, -4, mem, 0, 0, SRCCOPY), FALSE);
  EXPECT_EQ(gdi_->BitBlt(dst, 0, 0, 4, 4, mem, 0, 0, 0x00EE0086), FALSE);
  EXPECT_EQ(gdi_->BitBlt(dst, 0, 0, 4, 4, noise, 0, 0, SRCCOPY), FALSE);
  EXPECT_EQ(gdi_->BitBlt(0, 0, 0, 4, 4, mem, 0, 0, SRCCOPY), FALSE);
  EXPECT_EQ(gdi_->BitBlt(dst, 0, 0, 0, 4, mem, 0, 0, SRCCOPY), TRUE);

  // Within one bitmap, overlapping: as if through a copy.
  gdi_->BitBlt(dst, 0, 0, 16, 10, mem, 0, 0, SRCCOPY);
  Surface before = ReadBack(dst, 20, 10);
  gdi_->BitBlt(dst, 2, 3, 16, 7, dst, 0, 0, SRCCOPY);
  gdi_->BitBlt(dst, 0, 0, 18, 7, dst, 2, 3, SRCCOPY);
  Surface after = ReadBack(dst, 20, 10);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
  }

  // Reading from a window DC reads the screen.
  HDC win = gdi_->GetDC(kWin);
  screen_->Fill(screen_->Bounds(), 0x00FF00);
  screen_->Fill({10, 5, 11, 6}, 0x0000FF);
  gdi_->BitBlt(dst, 0, 0, 4, 4, win, 0, 0, SRCCOPY);
  Surface fromScreen = ReadBack(dst, 4, 4);
  EXPECT_EQ(fromScreen.At(0, 0), 0x0000FFu);
  EXPECT_EQ(fromScreen.At(1, 1), 0x00FF00u);
  gdi_->ReleaseDC(kWin, win);
}

// Blits onto the screen wait for the next other call; what they show is what
// the source held when they were made.
TEST_F(GdiTest, ScreenBlitsKeepTheirOrder) {
  auto [tile, tileBm] = MemoryBitmap(8, 8);
  HDC win = gdi_->GetDC(kScreen);
  gdi_->SelectObject(tile, gdi_->GetStockObject(NULL_PEN));
  gdi_->Rectangle(tile, 0, 0, 9, 9);  // white
  screen_->TakeChanged();
  for (int x = 0; x < 24; x += 8) gdi_->BitBlt(win, static_cast<std::int16_t>(x), 0, 8, 8, tile, 0, 0, SRCCOPY);
  gdi_->BitBlt(win, 4, 4, 8, 8, tile, 0, 0, SRCCOPY);  // over the first two
  gdi_->SelectObject(tile, gdi_->GetStockObject(BLACK_BRUSH));
  gdi_->Rectangle(tile, 0, 0, 9, 9);  // the tile turns black only after those blits
  gdi_->BitBlt(win, 0, 4, 4, 4, tile, 0, 0, SRCCOPY);
  gdi_->BitBlt(win, 8, 8, 4, 4, tile, 0, 0, SRCCOPY);
  gdi_->BitBlt(win, 6, 6, 2, 2, win, 0, 0, SRCCOPY);  // screen to screen: sees them all
  screen_->Land();
  EXPECT_EQ(screen_->At(1, 1), 0xFFFFFFu);
  EXPECT_EQ(screen_->At(20, 1), 0xFFFFFFu);
  EXPECT_EQ(screen_->At(11, 11), 0u);
  EXPECT_EQ(screen_->At(1, 5), 0u);
  EXPECT_EQ(screen_->At(5, 5), 0xFFFFFFu);
  EXPECT_EQ(screen_->At(5, 9), 0xFFFFFFu);
  EXPECT_EQ(screen_->At(13, 9), kBackground);
  EXPECT_EQ(screen_->At(24, 1), kBackground);
  EXPECT_EQ(screen_->At(6, 6), 0xFFFFFFu);
  // Every pixel written was reported.
  const std::vector<Rect> changed = screen_->TakeChanged();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      if (screen_->At(x, y) == kBackground) continue;
      bool reported = std::any_of(changed.begin(), changed.end(),
                                  [&](const Rect& r) { return r.Contains(Point{x, y}); });
      ASSERT_TRUE(reported) << x << "," << y;
    }
  }
  gdi_->ReleaseDC(kScreen, win);
}

// The saver's squeeze, the 340 x 200 logo into a tile, at edges that shrink
// each axis by every ratio the tiles pass through and that grow one: wide
// enough rows for the gathers of sixteen columns, checked against the rule.
TEST_F(GdiTest, StretchBltOfTheLogoIntoTilesFollowsTheRuleAtEveryRatio) {
  Reset(256, 256);  // room to read the largest tile back
  const Surface logo = Decoded(103);
  ASSERT_EQ(logo.Width(), 340);
  ASSERT_EQ(logo.Height(), 200);
  HBITMAP bitmap = gdi_->LoadBitmap(kInst, 103);
  HDC mem = gdi_->CreateCompatibleDC(0);
  gdi_->SelectObject(mem, bitmap);
  // Source indices that land on each destination index, as ExpectedStretch counts them.
  auto lists = [](int src, int dst) {
    std::vector<std::vector<int>> out(static_cast<std::size_t>(dst));
    if (src > dst) {
      for (int k = 0; k < src; ++k) out[static_cast<std::size_t>(k * dst / src)].push_back(k);
    } else {
      for (int n = 0; n < dst; ++n) out[static_cast<std::size_t>(n)].push_back(n * src / dst);
    }
    return out;
  };
  for (int edge : {70, 71, 86, 100, 113, 114, 150, 169, 170, 171, 199, 200, 201, 250}) {
    auto [dst, tile] = MemoryBitmap(edge, edge);
    const auto cols = lists(340, edge), rows = lists(200, edge);
    for (std::int16_t mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
      gdi_->SetStretchBltMode(dst, mode);
      const auto e = static_cast<std::int16_t>(edge);
      ASSERT_EQ(gdi_->StretchBlt(dst, 0, 0, e, e, mem, 0, 0, 340, 200, SRCCOPY), TRUE);
      const Surface got = ReadBack(dst, edge, edge);
      for (int j = 0; j < edge; ++j) {
        for (int i = 0; i < edge; ++i) {
          Pixel want = logo.At(cols[i][0], rows[j][0]);
          if (mode != COLORONCOLOR) {
            for (int r : rows[j])
              for (int c : cols[i]) want = mode == BLACKONWHITE ? want & logo.At(c, r) : want | logo.At(c, r);
          }
          ASSERT_EQ(got.At(i, j), want) << "edge " << edge << " mode " << mode << " at " << i << "," << j;
        }
      }
    }
    gdi_->DeleteDC(dst);
    gdi_->DeleteObject(tile);
  }
  gdi_->DeleteDC(mem);
  gdi_->DeleteObject(bitmap);
}

TEST_F(GdiTest, StretchBltCombinesWhereItShrinksAndRepeatsWhereItGrows) {
  // A white row with one black pixel, shrunk: the black survives (AND).
  auto [row, rowBm] = MemoryBitmap(4, 1);
  gdi_->SelectObject(row, gdi_->GetStockObject(NULL_PEN));
  gdi_->Rectangle(row, 0, 0, 5, 2);  // white
  gdi_->SelectObject(row, gdi_->GetStockObject(BLACK_BRUSH));
  gdi_->Rectangle(row, 1, 0, 3, 2);  // pixel 1 black
  auto [out, outBm] = MemoryBitmap(8, 2);
  ASSERT_EQ(gdi_->StretchBlt(out, 0, 0, 2, 1, row, 0, 0, 4, 1, SRCCOPY), TRUE);
  Surface shrunk = ReadBack(out, 2, 1);
  EXPECT_EQ(shrunk.At(0, 0), 0u);
  EXPECT_EQ(shrunk.At(1, 0), 0xFFFFFFu);
  // Grown: pixels repeat.
  ASSERT_EQ(gdi_->StretchBlt(out, 0, 0, 8, 2, row, 0, 0, 4, 1, SRCCOPY), TRUE);
  Surface grown = ReadBack(out, 8, 2);
  const Pixel w = 0xFFFFFF;
  const Pixel want[8] = {w, w, 0, 0, w, w, w, w};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(grown.At(x, 0), want[x]) << x;
    EXPECT_EQ(grown.At(x, 1), want[x]) << x;
  }

  // Against the rule over unrelated colours, every mode, shrinking, growing and
  // both, with source rectangles partly outside the source.
  const Surface src = Decoded(kNoise);
  HBITMAP noise = gdi_->LoadBitmap(kInst, kNoise);
  HDC mem = gdi_->CreateCompatibleDC(0);
  gdi_->SelectObject(mem, noise);
  auto [dst, dstBm] = MemoryBitmap(40, 30);
  struct Case {
    int sx, sy, sw, sh, dw, dh;
  };
  const Case cases[] = {
      {0, 0, 16, 12, 5, 3},   {0, 0, 16, 12, 40, 30}, {0, 0, 16, 12, 7, 30},
      {0, 0, 16, 12, 33, 4},  {3, 2, 10, 9, 16, 9},   {-4, -3, 16, 12, 11, 10},
      {6, 5, 20, 20, 9, 27},  {0, 0, 16, 12, 1, 1},   {0, 0, 1, 1, 13, 7},
  };
  for (std::int16_t mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
    gdi_->SetStretchBltMode(dst, mode);
    for (const Case& c : cases) {
      gdi_->SelectObject(dst, gdi_->GetStockObject(NULL_PEN));
      gdi_->SelectObject(dst, gdi_->GetStockObject(BLACK_BRUSH));
      gdi_->Rectangle(dst, 0, 0, 41, 31);
      ASSERT_EQ(gdi_->StretchBlt(dst, 2, 1, static_cast<std::int16_t>(c.dw), static_cast<std::int16_t>(c.dh),
                                 mem, static_cast<std::int16_t>(c.sx), static_cast<std::int16_t>(c.sy),
                                 static_cast<std::int16_t>(c.sw), static_cast<std::int16_t>(c.sh), SRCCOPY),
                TRUE);
      Surface got = ReadBack(dst, 40, 30);
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          int i = x - 2, j = y - 1;
          std::optional<Pixel> e;
          if (i >= 0 && j >= 0 && i < c.dw && j < c.dh) {
            e = ExpectedStretch(src, c.sx, c.sy, c.sw, c.sh, c.dw, c.dh, i, j, mode);
          }
          ASSERT_EQ(got.At(x, y), e.value_or(0)) << "mode " << mode << " case " << c.sw << "x" << c.sh
                                                 << "->" << c.dw << "x" << c.dh << " at " << x << "," << y;
        }
      }
    }
  }

  // Onto a partly covered window, off its top left: the same pixels, clipped.
  windows_.windows[kWin].visible = {{10, 5, 30, 20}, {40, 5, 60, 20}};
  HDC win = gdi_->GetDC(kWin);
  screen_->Fill(screen_->Bounds(), kBackground);
  ASSERT_EQ(gdi_->StretchBlt(win, -3, -2, 45, 20, mem, 0, 0, 16, 12, SRCCOPY), TRUE);
  for (int y = 0; y < screen_->Height(); ++y) {
    for (int x = 0; x < screen_->Width(); ++x) {
      int i = x - 7, j = y - 3;
      bool visible = y >= 5 && y < 20 && ((x >= 10 && x < 30) || (x >= 40 && x < 60));
      Pixel e = kBackground;
      if (visible && i >= 0 && j >= 0 && i < 45 && j < 20) {
        e = *ExpectedStretch(src, 0, 0, 16, 12, 45, 20, i, j, BLACKONWHITE);
      }
      ASSERT_EQ(screen_->At(x, y), e) << x << "," << y;
    }
  }
  gdi_->ReleaseDC(kWin, win);

  // Mirroring is refused; an empty source or destination draws nothing.
  EXPECT_EQ(gdi_->StretchBlt(dst, 0, 0, -5, 5, mem, 0, 0, 16, 12, SRCCOPY), FALSE);
  EXPECT_EQ(gdi_->StretchBlt(dst, 0, 0, 5, 5, mem, 0, 0, 16, -12, SRCCOPY), FALSE);
  EXPECT_EQ(gdi_->StretchBlt(dst, 0, 0, 5, 5, mem, 0, 0, 16, 12, 0x00EE0086), FALSE);
  EXPECT_EQ(gdi_->StretchBlt(dst, 0, 0, 5, 5, mem, 0, 0, 0, 12, SRCCOPY), TRUE);
  EXPECT_EQ(gdi_->StretchBlt(dst, 0, 0, 5, 5, noise, 0, 0, 16, 12, SRCCOPY), FALSE);
}

TEST_F(GdiTest, TracesDrawingOnWindowDcs) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("drune_gdi_trace_" + std::to_string(::getpid()) + ".txt");
  ASSERT_TRUE(trace_.Open(file.string()));
  HDC dc = gdi_->GetDC(kWin);
  HBITMAP noise = gdi_->LoadBitmap(kInst, kNoise);
  HDC mem = gdi_->CreateCompatibleDC(dc);
  gdi_->SelectObject(mem, noise);
  gdi_->BitBlt(dc, 0, 0, 4, 4, mem, 0, 0, SRCCOPY);  // not traced: drawing is off
  trace_.EnableGdi(true);
  gdi_->BitBlt(dc, -65, -5, 70, 70, mem, 0, 0, SRCCOPY);
  gdi_->StretchBlt(dc, 3, 4, 50, 60, mem, 0, 0, 16, 12, SRCCOPY);
  gdi_->StretchBlt(mem, 0, 0, 5, 5, dc, 0, 0, 16, 12, SRCCOPY);  // into a memory DC
  gdi_->BitBlt(mem, 0, 0, 4, 4, dc, 0, 0, SRCCOPY);
  gdi_->Rectangle(dc, 0, 0, 640, 480);
  gdi_->Rectangle(mem, 0, 0, 5, 5);
  gdi_->BitBlt(dc, 0, 0, -1, 4, mem, 0, 0, SRCCOPY);  // refused
  trace_.EnableGdi(false);
  gdi_->Rectangle(dc, 0, 0, 1, 1);
  trace_.Flush();

  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::vector<std::string> want = {
      "0 blt hwnd=0x0012 x=-65 y=-5 w=70 h=70",
      "0 blt hwnd=0x0012 x=3 y=4 w=50 h=60",
      "0 fill hwnd=0x0012 l=0 t=0 r=640 b=480",
  };
  EXPECT_EQ(lines, want);
  std::filesystem::remove(file);
}

TEST_F(GdiTest, HandlesAreReusedAndNeverRunOut) {
  // Tick after tick, six objects made and released each time.
  std::set<HANDLE> used;
  for (int tick = 0; tick < 20000; ++tick) {
    HDC dc = gdi_->GetDC(kWin);
    HBRUSH brush = gdi_->CreateSolidBrush(RGB(255, 255, 255));
    HBITMAP logo = gdi_->LoadBitmap(kInst, 103);
    HDC c = gdi_->CreateCompatibleDC(dc);
    HDC d = gdi_->CreateCompatibleDC(c);
    HBITMAP tile = gdi_->CreateCompatibleBitmap(dc, 70, 70);
    for (HANDLE h : {dc, brush, logo, c, d, tile}) {
      ASSERT_NE(h, 0) << "tick " << tick;
      used.insert(h);
    }
    HGDIOBJ old = gdi_->SelectObject(c, logo);
    HGDIOBJ old2 = gdi_->SelectObject(d, tile);
    gdi_->SelectObject(c, old);
    gdi_->SelectObject(d, old2);
    ASSERT_EQ(gdi_->DeleteDC(c), TRUE);
    ASSERT_EQ(gdi_->DeleteDC(d), TRUE);
    ASSERT_EQ(gdi_->DeleteObject(logo), TRUE);
    ASSERT_EQ(gdi_->DeleteObject(tile), TRUE);
    ASSERT_EQ(gdi_->DeleteObject(brush), TRUE);
    ASSERT_EQ(gdi_->ReleaseDC(kWin, dc), 1);
    ASSERT_EQ(gdi_->LiveObjects(), 0u);
  }
  EXPECT_LE(used.size(), 6u) << "freed slots are handed out again";

  // Filling the table: a clean refusal, and room again once one goes.
  std::vector<HBRUSH> brushes;
  for (;;) {
    HBRUSH b = gdi_->CreateSolidBrush(0);
    if (b == 0) break;
    ASSERT_GE(b, Gdi::kFirstHandle);
    ASSERT_LE(b, Gdi::kLastHandle);
    brushes.push_back(b);
    ASSERT_LT(brushes.size(), 70000u);
  }
  EXPECT_EQ(gdi_->LiveObjects(), brushes.size());
  EXPECT_GT(brushes.size(), 16000u);
  EXPECT_EQ(gdi_->GetDC(kWin), 0);
  EXPECT_EQ(gdi_->CreateCompatibleBitmap(gdi_->GetDC(kWin), 4, 4), 0);
  ASSERT_EQ(gdi_->DeleteObject(brushes[100]), TRUE);
  HDC dc = gdi_->GetDC(kWin);
  EXPECT_EQ(dc, brushes[100]);
  EXPECT_EQ(gdi_->DeleteObject(dc), FALSE) << "a DC now, not the old brush";
  EXPECT_EQ(gdi_->BrushPixel(dc), std::nullopt);
  gdi_->ReleaseDC(kWin, dc);
  brushes.erase(brushes.begin() + 100);
  for (HBRUSH b : brushes) ASSERT_EQ(gdi_->DeleteObject(b), TRUE);
  EXPECT_EQ(gdi_->LiveObjects(), 0u);
}

// The saver's two drawing ticks, on the module's own artwork.
TEST_F(GdiTest, SaverTicksOnTheArtwork) {
  Reset(640, 480);
  windows_.windows[kWin] = {{0, 0}, {{0, 0, 640, 480}}};
  const Surface logo = Decoded(103);
  const int size = 70;

  HDC hdc = gdi_->GetDC(kWin);
  HBRUSH white = gdi_->CreateSolidBrush(RGB(255, 255, 255));
  HBITMAP bitmap = gdi_->LoadBitmap(kInst, 103);
  BITMAP bmp{};
  gdi_->GetObject(bitmap, sizeof bmp, &bmp);
  HDC c = gdi_->CreateCompatibleDC(hdc);
  HGDIOBJ oldBitmap = gdi_->SelectObject(c, bitmap);
  HDC d = gdi_->CreateCompatibleDC(c);
  HBITMAP tile = gdi_->CreateCompatibleBitmap(hdc, size, size);
  HGDIOBJ old2 = gdi_->SelectObject(d, tile);
  ASSERT_EQ(gdi_->StretchBlt(d, 0, 0, size, size, c, 0, 0, bmp.bmWidth, bmp.bmHeight, SRCCOPY), TRUE);
  const int xscroll = ((640 / 2 - size / 2) % size) - size;
  const int yscroll = ((480 / 2 - size / 2) % size) - size;
  EXPECT_EQ(xscroll, -65);
  EXPECT_EQ(yscroll, -5);
  int blits = 0;
  for (int y = 0; y + yscroll < 480; y += size) {
    for (int x = 0; x + xscroll < 640; x += size) {
      gdi_->BitBlt(hdc, static_cast<std::int16_t>(x + xscroll), static_cast<std::int16_t>(y + yscroll),
                   size, size, d, 0, 0, SRCCOPY);
      ++blits;
    }
  }
  EXPECT_EQ(blits, 77);
  screen_->Land();
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      int i = (x - xscroll) % size, j = (y - yscroll) % size;
      ASSERT_EQ(screen_->At(x, y), *ExpectedStretch(logo, 0, 0, 340, 200, size, size, i, j, BLACKONWHITE))
          << x << "," << y;
    }
  }
  gdi_->SelectObject(c, oldBitmap);
  gdi_->SelectObject(d, old2);
  EXPECT_EQ(gdi_->DeleteDC(c), TRUE);
  EXPECT_EQ(gdi_->DeleteDC(d), TRUE);
  EXPECT_EQ(gdi_->DeleteObject(bitmap), TRUE);
  EXPECT_EQ(gdi_->DeleteObject(tile), TRUE);

  // The picture tick on a 640 x 350 client area: the picture at (88, -57).
  Reset(640, 350);
  windows_.windows[kWin] = {{0, 0}, {{0, 0, 640, 350}}};
  const Surface picture = Decoded(105);
  hdc = gdi_->GetDC(kWin);
  white = gdi_->CreateSolidBrush(RGB(255, 255, 255));
  gdi_->SelectObject(hdc, white);
  gdi_->Rectangle(hdc, 0, 0, 640, 350);
  bitmap = gdi_->LoadBitmap(kInst, 105);
  gdi_->GetObject(bitmap, sizeof bmp, &bmp);
  c = gdi_->CreateCompatibleDC(hdc);
  oldBitmap = gdi_->SelectObject(c, bitmap);
  gdi_->BitBlt(hdc, 88, -57, bmp.bmWidth, bmp.bmHeight, c, 0, 0, SRCCOPY);
  screen_->Land();
  for (int y = 0; y < 350; ++y) {
    for (int x = 0; x < 640; ++x) {
      Pixel e;
      if (x >= 88 && x < 88 + 465) {
        e = picture.At(x - 88, y + 57);
      } else if (x == 0 || y == 0 || x == 639 || y == 349) {
        e = 0;
      } else {
        e = 0xFFFFFF;
      }
      ASSERT_EQ(screen_->At(x, y), e) << x << "," << y;
    }
  }
  gdi_->SelectObject(c, oldBitmap);
  gdi_->DeleteDC(c);
  gdi_->DeleteObject(bitmap);
  gdi_->SelectObject(hdc, gdi_->GetStockObject(BLACK_BRUSH));
  gdi_->SelectObject(hdc, gdi_->GetStockObject(BLACK_PEN));
  gdi_->DeleteObject(white);
  gdi_->ReleaseDC(kWin, hdc);
  EXPECT_EQ(gdi_->LiveObjects(), 0u);
}

// A copy queued onto the screen shows the source as it was when the copy was
// made, whatever happens to the bitmap before it lands: drawn into, freed, its
// pixels handed to the next bitmap, a resource's shared pixels written.
TEST_F(GdiTest, ABitmapChangedOrFreedAfterABlitLeavesWhatTheBlitQueued) {
  HDC win = gdi_->GetDC(kScreen);
  auto [tile, tileBm] = MemoryBitmap(8, 8);
  gdi_->SelectObject(tile, gdi_->GetStockObject(NULL_PEN));
  gdi_->Rectangle(tile, 0, 0, 9, 9);  // white
  gdi_->BitBlt(win, 0, 0, 8, 8, tile, 0, 0, SRCCOPY);
  // Written every way a bitmap is written, then freed.
  HBITMAP noise = gdi_->LoadBitmap(kInst, kNoise);
  HDC n = gdi_->CreateCompatibleDC(0);
  HGDIOBJ oldNoise = gdi_->SelectObject(n, noise);
  gdi_->StretchBlt(tile, 0, 0, 8, 8, n, 0, 0, 16, 12, SRCCOPY);
  gdi_->BitBlt(tile, 0, 0, 4, 4, n, 0, 0, SRCCOPY);
  gdi_->SelectObject(tile, gdi_->GetStockObject(GRAY_BRUSH));
  gdi_->Rectangle(tile, 2, 2, 6, 6);
  gdi_->BitBlt(win, 8, 0, 8, 8, tile, 0, 0, SRCCOPY);  // the tile as it is now
  gdi_->DeleteDC(tile);
  gdi_->DeleteObject(tileBm);
  // The next bitmap of that size, filled, and blitted beside.
  auto [next, nextBm] = MemoryBitmap(8, 8);
  HBRUSH red = gdi_->CreateSolidBrush(RGB(255, 0, 0));
  gdi_->SelectObject(next, red);
  gdi_->SelectObject(next, gdi_->GetStockObject(NULL_PEN));
  gdi_->Rectangle(next, 0, 0, 9, 9);
  gdi_->BitBlt(win, 16, 0, 8, 8, next, 0, 0, SRCCOPY);
  // The memory DCs' default bitmap, white then black, blitted after each.
  HDC plain = gdi_->CreateCompatibleDC(0);
  gdi_->SelectObject(plain, gdi_->GetStockObject(NULL_PEN));
  gdi_->Rectangle(plain, 0, 0, 2, 2);
  gdi_->BitBlt(win, 30, 30, 1, 1, plain, 0, 0, SRCCOPY);
  gdi_->SelectObject(plain, gdi_->GetStockObject(BLACK_BRUSH));
  gdi_->Rectangle(plain, 0, 0, 2, 2);
  gdi_->BitBlt(win, 31, 30, 1, 1, plain, 0, 0, SRCCOPY);
  // A resource bitmap blitted, then drawn into (its own pixels from then on).
  gdi_->BitBlt(win, 0, 20, 16, 12, n, 0, 0, SRCCOPY);
  gdi_->SelectObject(n, gdi_->GetStockObject(BLACK_BRUSH));
  gdi_->Rectangle(n, 0, 0, 17, 13);

  const Surface want = Decoded(kNoise);
  const Surface& got = screen_->screen().Pixels();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(got.At(x, y), 0xFFFFFFu) << x << "," << y;
      ASSERT_EQ(got.At(16 + x, y), 0xFF0000u) << x << "," << y;
    }
  }
  EXPECT_EQ(got.At(8 + 1, 1), want.At(1, 1)) << "the blit into the tile";
  EXPECT_EQ(got.At(8 + 3, 3), 0x808080u) << "the gray rectangle over it";
  EXPECT_EQ(got.At(30, 30), 0xFFFFFFu);
  EXPECT_EQ(got.At(31, 30), 0u);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(got.At(x, 20 + y), want.At(x, y)) << x << "," << y;

  gdi_->SelectObject(n, oldNoise);
  gdi_->SelectObject(next, gdi_->GetStockObject(WHITE_BRUSH));
  gdi_->DeleteDC(n);
  gdi_->DeleteDC(next);
  gdi_->DeleteDC(plain);
  gdi_->DeleteObject(noise);
  gdi_->DeleteObject(nextBm);
  gdi_->DeleteObject(red);
  gdi_->ReleaseDC(kScreen, win);
  EXPECT_EQ(gdi_->LiveObjects(), 0u);
}

// The saver's ticks drawn twice, once presented after every tick and once on
// a display that shows a present only at its refresh, 60 a second beside 100
// ticks, with a dialog over the saver that draws now and then: every read in
// between (the screen's pixels, a window DC read into a bitmap, a stretch onto
// the screen over the queue) sees the same pixels, and the paced screen writes
// much less.
TEST_F(GdiTest, ADisplayThatPacesPresentsSeesTheSamePixelsAtEveryRead) {
  struct Paced : testing::FakeBackend {
    bool PresentDue() override { return due; }
    bool due = true;
  };
  struct World {
    World(int w, int h, bool withDialog, std::span<const BinaryResource> resources)
        : screen((Size(w, h), backend)) {
      windows.windows[kWin] = {{0, 0}, {{0, 0, w, h}}};
      if (withDialog) {
        windows.windows[kWin].visible = {
            {0, 0, w, 60}, {0, 60, 120, 140}, {220, 60, w, 140}, {0, 140, w, h}};
        windows.windows[kDialog] = {{120, 60}, {{120, 60, 220, 140}}};
      }
      gdi = std::make_unique<Gdi>(screen, windows, trace, resources);
    }
    int Size(int w, int h) {
      backend.width = w;
      backend.height = h;
      return 0;
    }
    Paced backend;
    Screen screen;
    FakeWindows windows;
    Trace trace;
    std::unique_ptr<Gdi> gdi;
  };
  constexpr int kW = 333, kH = 201;
  for (bool withDialog : {false, true}) {
    SCOPED_TRACE(withDialog ? "with a dialog" : "alone");
    World eager(kW, kH, withDialog, resources_), paced(kW, kH, withDialog, resources_);
    auto both = [&](auto&& draw) {
      draw(*eager.gdi);
      draw(*paced.gdi);
    };
    auto same = [&](const char* what, int tick) {
      const Surface& a = eager.screen.Pixels();
      const Surface& b = paced.screen.Pixels();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          ASSERT_EQ(a.At(x, y), b.At(x, y))
              << what << " after tick " << tick << " at " << x << "," << y;
    };
    // The erase: black over the whole window.
    both([](Gdi& gdi) {
      HDC dc = gdi.GetDC(kWin);
      gdi.SelectObject(dc, gdi.GetStockObject(BLACK_BRUSH));
      gdi.Rectangle(dc, 0, 0, kW, kH);
      gdi.ReleaseDC(kWin, dc);
    });
    // The dialog: a framed face and a bitmap of noise on it.
    auto dialog = [&](int tick) {
      if (!withDialog) return;
      both([&](Gdi& gdi) {
        HDC dc = gdi.GetDC(kDialog);
        HBRUSH face = gdi.CreateSolidBrush(RGB(192, 192, static_cast<BYTE>(tick)));
        HGDIOBJ oldBrush = gdi.SelectObject(dc, face);
        gdi.Rectangle(dc, 0, 0, 100, 80);
        HBITMAP noise = gdi.LoadBitmap(kInst, kNoise);
        HDC mem = gdi.CreateCompatibleDC(dc);
        HGDIOBJ old = gdi.SelectObject(mem, noise);
        gdi.BitBlt(dc, static_cast<std::int16_t>(tick % 90), 30, 16, 12, mem, 0, 0, SRCCOPY);
        gdi.SelectObject(mem, old);
        gdi.DeleteDC(mem);
        gdi.DeleteObject(noise);
        gdi.SelectObject(dc, oldBrush);
        gdi.DeleteObject(face);
        gdi.ReleaseDC(kDialog, dc);
      });
    };
    dialog(0);
    for (int tick = 1; tick <= 120; ++tick) {
      if (tick % 9 == 4) dialog(tick);
      both([&](Gdi& gdi) {
        if (tick % 37 == 0) {
          drune::testing::ModelPictureTick(gdi, kWin, kInst, kW, kH);
        } else {
          drune::testing::ModelTilingTick(gdi, kWin, kInst, kW, kH, 70 + (tick * 6) % 180);
        }
      });
      if (tick % 11 == 5) {
        // A window DC read into a bitmap, which is then blitted back elsewhere.
        both([](Gdi& gdi) {
          HDC dc = gdi.GetDC(kWin);
          HDC mem = gdi.CreateCompatibleDC(dc);
          HBITMAP bm = gdi.CreateCompatibleBitmap(dc, 40, 30);
          HGDIOBJ old = gdi.SelectObject(mem, bm);
          gdi.BitBlt(mem, 0, 0, 40, 30, dc, 100, 50, SRCCOPY);
          gdi.BitBlt(dc, 7, 9, 40, 30, mem, 0, 0, SRCCOPY);
          gdi.SelectObject(mem, old);
          gdi.DeleteDC(mem);
          gdi.DeleteObject(bm);
          gdi.ReleaseDC(kWin, dc);
        });
      }
      if (tick % 13 == 6) {
        // A stretch onto the screen: a painter over what is queued.
        both([](Gdi& gdi) {
          HDC dc = gdi.GetDC(kWin);
          HBITMAP logo = gdi.LoadBitmap(kInst, 103);
          HDC mem = gdi.CreateCompatibleDC(dc);
          HGDIOBJ old = gdi.SelectObject(mem, logo);
          gdi.StretchBlt(dc, 50, 60, 85, 50, mem, 0, 0, 340, 200, SRCCOPY);
          gdi.SelectObject(mem, old);
          gdi.DeleteDC(mem);
          gdi.DeleteObject(logo);
          gdi.ReleaseDC(kWin, dc);
        });
      }
      eager.screen.Present();
      // A refresh every 1/60 s of the ticks' 1/100 s.
      paced.backend.due = tick * 60 / 100 != (tick - 1) * 60 / 100;
      paced.screen.Present();
      if (tick % 17 == 3) same("a read of the screen", tick);
    }
    same("the end", 120);
    // A tick's tiles cut around the dialog make no run that covers the tick
    // before: little is dropped then.
    if (withDialog) {
      EXPECT_LE(paced.screen.BytesWritten(), eager.screen.BytesWritten());
    } else {
      EXPECT_LT(paced.screen.BytesWritten(), eager.screen.BytesWritten() * 7 / 10);
    }
    EXPECT_EQ(paced.gdi->LiveObjects(), 0u);
  }
}

}  // namespace
}  // namespace drune::platform

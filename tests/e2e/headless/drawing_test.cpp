// What the saver draws: every blit of every tick against the timeline worked out
// here on its own, and the screen itself on tiling, picture and hold ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "gfx/png.h"

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;
using platform::Pixel;
using platform::Surface;

// The drawing of one run as "TIME blt X Y W H" / "TIME fill L T R B", from the timeline's
// rules in 16-bit arithmetic: a 1024-tick cycle, tiles on 1..766 (and 0), the picture on 767.
std::vector<std::string> ExpectedDrawing(std::int16_t W, std::int16_t H, int ticks) {
  using I = std::int16_t;
  auto s16 = [](int v) { return static_cast<I>(v); };
  std::vector<std::string> out;
  auto line = [&](int t, const char* what, int a, int b, int c, int d) {
    out.push_back(std::to_string(t) + " " + what + " " + std::to_string(a) + " " +
                  std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
  };
  line(0, "fill", 0, 0, W, H);  // the background erase
  I count = 0, size = 70, movement = 2;
  for (int tick = 1; tick <= ticks; ++tick) {
    const int t = tick * 10;
    count = s16((count + 1) & 0x3FF);
    if (count < 767) {
      const I xscroll = s16(s16(s16(W / 2) - s16(size / 2)) % size - size);
      const I yscroll = s16(s16(s16(H / 2) - s16(size / 2)) % size - size);
      for (I y = 0; s16(y + yscroll) < H; y = s16(y + size))
        for (I x = 0; s16(x + xscroll) < W; x = s16(x + size))
          line(t, "blt", x + xscroll, y + yscroll, size, size);
      const I factor = s16(s16(s16(s16(size - 40) / 100) + 40) / 40);
      size = s16(size + factor * movement);
      if (size >= 250 || size <= 70) movement = s16(-movement);
    } else if (count == 767) {
      line(t, "fill", 0, 0, W, H);
      line(t, "blt", s16(W / 2) - s16(465 / 2), s16(H / 2) - s16(465 / 2), 465, 465);
    }
  }
  return out;
}

// The blt and fill lines of a trace in the same form.
std::vector<std::string> TracedDrawing(const std::string& trace) {
  std::vector<std::string> out;
  for (const auto& l : Lines(trace)) {
    std::size_t sp = l.find(' ');
    if (sp == std::string::npos) continue;
    std::string rest = l.substr(sp + 1);
    std::string t = l.substr(0, sp);
    if (rest.rfind("blt ", 0) == 0) {
      out.push_back(t + " blt " + Field(rest, "x") + " " + Field(rest, "y") + " " + Field(rest, "w") +
                    " " + Field(rest, "h"));
    } else if (rest.rfind("fill ", 0) == 0) {
      out.push_back(t + " fill " + Field(rest, "l") + " " + Field(rest, "t") + " " +
                    Field(rest, "r") + " " + Field(rest, "b"));
    }
  }
  return out;
}

TEST(Drawing, EveryTickBlitsWhatTheTimelineGives) {
  struct Size {
    std::int16_t w, h;
  };
  const std::vector<Size> sizes = {{640, 480},  {800, 600}, {1366, 768}, {1920, 1080},
                                   {1, 1},      {3, 500},   {100, 50},   {641, 481},
                                   {250, 250}};
  constexpr int kTicks = 2048;  // two cycles: tiles, picture, hold, and tiles again
  // The runs are independent; run them side by side.
  std::vector<std::future<RunResult>> runs;
  for (const Size& s : sizes) {
    const std::string screen = std::to_string(s.w) + "x" + std::to_string(s.h);
    runs.push_back(std::async(std::launch::async, [screen] {
      return RunDrune(RunOptions{.args = {"--trace-gdi", "--screen=" + screen,
                                          "--max-ms=" + std::to_string(kTicks * 10), "/s"}});
    }));
  }
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const Size& s = sizes[k];
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    RunResult r = runs[k].get();
    EXPECT_EQ(r.status, 3) << r.err;
    const std::vector<std::string> expected = ExpectedDrawing(s.w, s.h, kTicks);
    const std::vector<std::string> traced = TracedDrawing(r.trace);
    for (const auto& l : Lines(r.trace)) {
      if (l.find(" blt ") != std::string::npos || l.find(" fill ") != std::string::npos) {
        ASSERT_EQ(Field(l, "hwnd"), "0x0012") << l;
      }
    }
    std::size_t n = std::min(expected.size(), traced.size());
    std::size_t first = n;
    for (std::size_t i = 0; i < n; ++i)
      if (expected[i] != traced[i]) {
        first = i;
        break;
      }
    ASSERT_EQ(first, n) << "first difference: expected \"" << expected[first] << "\", traced \""
                        << traced[first] << "\"";
    EXPECT_EQ(traced.size(), expected.size());
  }
}

// A 4-bit bottom-up DIB file with its colour table, as XRGB.
std::optional<Surface> ReadDib4(const fs::path& path) {
  const std::string b = ReadFile(path);
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
  };
  if (b.size() < 118 || b[0] != 'B' || b[1] != 'M' || b[28] != 4) return std::nullopt;
  const std::uint32_t bits = u32(10), header = u32(14);
  const int w = static_cast<int>(u32(18)), h = static_cast<int>(u32(22));
  const std::size_t stride = static_cast<std::size_t>((w * 4 + 31) / 32 * 4);
  if (b.size() < bits + stride * static_cast<std::size_t>(h)) return std::nullopt;
  Pixel palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = u32(14 + header + 4 * static_cast<std::size_t>(i)) & 0xFFFFFF;
  Surface image(w, h);
  for (int y = 0; y < h; ++y) {
    const std::size_t row = bits + stride * static_cast<std::size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      unsigned char byte = static_cast<unsigned char>(b[row + static_cast<std::size_t>(x / 2)]);
      image.Row(y)[x] = palette[x % 2 == 0 ? byte >> 4 : byte & 0xF];
    }
  }
  return image;
}

// The logo squeezed to s x s: a source pixel k falls on destination k * s / width;
// where several fall on one, they are ANDed; where none does, the nearest repeats.
Surface Squeeze(const Surface& logo, int s) {
  auto span = [s](int i, int src, int& a, int& e) {
    if (src > s) {
      a = (i * src + s - 1) / s;
      e = ((i + 1) * src + s - 1) / s;
    } else {
      a = i * src / s;
      e = a + 1;
    }
  };
  Surface tile(s, s);
  for (int j = 0; j < s; ++j) {
    int r0, r1;
    span(j, logo.Height(), r0, r1);
    for (int i = 0; i < s; ++i) {
      int c0, c1;
      span(i, logo.Width(), c0, c1);
      Pixel v = 0xFFFFFF;
      for (int y = r0; y < r1; ++y)
        for (int x = c0; x < c1; ++x) v &= logo.At(x, y);
      tile.Row(j)[i] = v;
    }
  }
  return tile;
}

// Runs the saver and takes a screenshot after each of `ticks`.
std::vector<Surface> Shots(const std::string& screen, const std::vector<int>& ticks) {
  fs::path dir = TempDir();
  std::string script;
  int at = 0;
  for (int t : ticks) {
    script += "wait " + std::to_string((t - at) * 10) + "\nshot " +
              (dir / (std::to_string(t) + ".png")).string() + "\n";
    at = t;
  }
  RunResult r = RunDrune({"--screen=" + screen, "/s"}, script);
  EXPECT_EQ(r.status, 3) << r.err;
  std::vector<Surface> images;
  for (int t : ticks) {
    std::string error;
    auto image = platform::ReadPng(dir / (std::to_string(t) + ".png"), error);
    EXPECT_TRUE(image) << error;
    images.push_back(image ? *image : Surface());
  }
  return images;
}

TEST(Drawing, TilingTicksRepeatTheSqueezedLogoOnACentredGrid) {
  auto logo = ReadDib4(fs::path(DRUNE_SOURCE_DIR) / "resources/art/bitmap_103.bmp");
  ASSERT_TRUE(logo);
  ASSERT_EQ(logo->Width(), 340);
  ASSERT_EQ(logo->Height(), 200);
  struct Case {
    int tick, edge;
  };
  // Edges: 70 first, 128 (grid flush with the left edge), 160, 200 (no squeeze
  // down), 250 (grown down), and 162 again after the first cycle.
  const std::vector<Case> cases = {{1, 70}, {30, 128}, {46, 160}, {66, 200},
                                   {91, 250}, {766, 160}, {1024, 162}};
  for (const std::string screen : {"640x480", "800x600", "333x251"}) {
    std::vector<int> ticks;
    for (const auto& c : cases) ticks.push_back(c.tick);
    std::vector<Surface> images = Shots(screen, ticks);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(screen + " tick " + std::to_string(c.tick));
      const Surface& image = images[k];
      ASSERT_GT(image.Width(), 0);
      const int W = image.Width(), H = image.Height(), s = c.edge;
      const Surface tile = Squeeze(*logo, s);
      // The centred tile's corner, halves truncated separately.
      const int cx = W / 2 - s / 2, cy = H / 2 - s / 2;
      int wrong = 0;
      std::string firstWrong;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          const int tx = ((x - cx) % s + s) % s, ty = ((y - cy) % s + s) % s;
          if (image.At(x, y) != tile.At(tx, ty)) {
            if (wrong++ == 0) firstWrong = std::to_string(x) + "," + std::to_string(y);
          }
        }
      }
      EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
    }
  }
}

TEST(Drawing, PictureTickShowsThePictureCentredOnWhite) {
  auto picture = ReadDib4(fs::path(DRUNE_SOURCE_DIR) / "resources/art/bitmap_105.bmp");
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->Width(), 465);
  ASSERT_EQ(picture->Height(), 465);
  struct Case {
    std::string screen;
    int px, py;  // the picture's corner
  };
  const std::vector<Case> cases = {
      {"640x480", 88, 8}, {"640x350", 88, -57}, {"800x600", 168, 68}, {"300x200", -82, -132}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    // Tick 766 tiles, 767 is the picture, 1023 the last of the hold, 1024 tiles again.
    std::vector<Surface> images = Shots(c.screen, {767, 900, 1023, 1024});
    const Surface& image = images[0];
    ASSERT_GT(image.Width(), 0);
    const int W = image.Width(), H = image.Height();
    int wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const int u = x - c.px, v = y - c.py;
        Pixel want;
        if (u >= 0 && u < 465 && v >= 0 && v < 465) {
          want = picture->At(u, v);
        } else if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
          want = 0;  // the default one-pixel black pen
        } else {
          want = 0xFFFFFF;
        }
        if (image.At(x, y) != want && wrong++ == 0)
          firstWrong = std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
    // Hold ticks draw nothing: the picture stays until the next cycle tiles.
    for (std::size_t k : {1u, 2u}) {
      ASSERT_EQ(images[k].Bytes(), image.Bytes());
      EXPECT_TRUE(std::equal(image.Data(), image.Data() + W * H, images[k].Data())) << k;
    }
    EXPECT_FALSE(std::equal(image.Data(), image.Data() + W * H, images[3].Data()));
  }
}

}  // namespace
}  // namespace drune::e2e

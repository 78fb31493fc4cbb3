// The saver's drawing ticks against the GDI, each beside a plain memcpy and
// memset of the same frame bytes measured in the same run. The counters
// ratio_memcpy / ratio_memset give a tick's time over one frame copy / fill
// (fastest batch of many each); the benchmark's own time is the mean tick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "embedded.h"
#include "gdi/gdi.h"
#include "support/gdi_model_tick.h"
#include "gfx/png.h"
#include "gfx/region.h"
#include "gfx/surface.h"
#include "core/trace.h"

namespace {

using drune::platform::Gdi;
using drune::platform::Point;
using drune::platform::Rect;
using drune::platform::Surface;
using drune::platform::Trace;
using Clock = std::chrono::steady_clock;

constexpr HWND kWindow = 0x12;
constexpr HINSTANCE kInstance = 1;

// One window covering the screen.
class ScreenWindow : public drune::platform::WindowGeometry {
 public:
  ScreenWindow(int w, int h) : visible_(Rect{0, 0, w, h}) {}
  const drune::platform::Region* Visible(std::uint16_t hwnd, bool, Point& origin) override {
    if (hwnd != kWindow) return nullptr;
    origin = {0, 0};
    return &visible_;
  }

 private:
  drune::platform::Region visible_;
};

// A screen of w x h pixels that presents nowhere.
class NoDisplay : public drune::platform::Backend, public drune::platform::FrameTarget {
 public:
  NoDisplay(int w, int h) : w_(w), h_(h) {}
  int ScreenWidth() const override { return w_; }
  int ScreenHeight() const override { return h_; }
  std::uint32_t Now() const override { return 0; }
  std::optional<drune::platform::InputEvent> Wait(std::optional<std::uint32_t>) override {
    return std::nullopt;
  }
  FrameTarget& Frames() override { return *this; }
  void Present(const Surface&, std::span<const Rect>) override {}
  void ShowCursor(bool) override {}
  void GrabInput(bool) override {}
  void WarpCursor(int, int) override {}

 private:
  int w_, h_;
};

struct Setup {
  Setup(int w, int h)
      : display(w, h), screen(display), windows(w, h),
        gdi(screen, windows, trace, drune::EmbeddedBitmaps()) {}
  NoDisplay display;
  drune::platform::Screen screen;
  ScreenWindow windows;
  Trace trace;
  Gdi gdi;
};

// A tick beside a memcpy and two memsets of the same frame bytes. Each runs in
// batches back to back, in its own steady state, and the batches take turns so
// that all see the same machine; the fastest batch of each is kept, which
// shrugs off the other work this machine may be doing. One memset writes a
// frame of its own, last written a round ago as the screen was; the other the
// frame the memcpy just wrote, which the cache may still hold.
struct Costs {
  double tickNs = 1e300;
  double memcpyNs = 1e300;
  double memsetNs = 1e300;
  double memsetWarmNs = 1e300;
};

template <typename Tick>
Costs MeasureInTurns(int w, int h, Tick&& tick) {
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2), own(bytes, 3);
  constexpr int kBatch = 8;
  auto batch = [](auto&& op) {
    op();  // into its steady state
    auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      op();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kBatch;
  };
  Costs c;
  int flip = 0;
  const auto until = Clock::now() + std::chrono::milliseconds(600);
  for (int round = 0; round < 4 || Clock::now() < until; ++round) {
    c.memcpyNs = std::min(c.memcpyNs, batch([&] {
      std::memcpy(b.data(), a.data(), bytes);
      benchmark::DoNotOptimize(b.data());
    }));
    c.memsetWarmNs = std::min(c.memsetWarmNs, batch([&] {
      std::memset(b.data(), ++flip & 0xFF, bytes);
      benchmark::DoNotOptimize(b.data());
    }));
    c.memsetNs = std::min(c.memsetNs, batch([&] {
      std::memset(own.data(), ++flip & 0xFF, bytes);
      benchmark::DoNotOptimize(own.data());
    }));
    c.tickNs = std::min(c.tickNs, batch(tick));
  }
  return c;
}

// Each tick lands, as a present after it would.
int TilingTick(Gdi& gdi, drune::platform::Screen& screen, int w, int h, int size) {
  const int blits = drune::testing::ModelTilingTick(gdi, kWindow, kInstance, w, h, size);
  screen.Land();
  return blits;
}

void PictureTick(Gdi& gdi, drune::platform::Screen& screen, int w, int h) {
  drune::testing::ModelPictureTick(gdi, kWindow, kInstance, w, h);
  screen.Land();
}

void Report(benchmark::State& state, const Costs& c, std::size_t bytes) {
  state.counters["tick_us"] = c.tickNs / 1000;
  state.counters["memcpy_us"] = c.memcpyNs / 1000;
  state.counters["memset_us"] = c.memsetNs / 1000;
  state.counters["ratio_memcpy"] = c.tickNs / c.memcpyNs;
  state.counters["memset_warm_us"] = c.memsetWarmNs / 1000;
  state.counters["ratio_memset"] = c.tickNs / c.memsetNs;
  state.counters["ratio_memset_warm"] = c.tickNs / c.memsetWarmNs;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_TilingTick(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int size = static_cast<int>(state.range(2));
  auto setup = std::make_unique<Setup>(w, h);
  int blits = TilingTick(setup->gdi, setup->screen, w, h, size);  // warms the pools
  for (auto _ : state) {
    blits = TilingTick(setup->gdi, setup->screen, w, h, size);
    benchmark::DoNotOptimize(setup->screen.Pixels().Data());
    benchmark::ClobberMemory();
  }
  const Costs c = MeasureInTurns(w, h, [&] { TilingTick(setup->gdi, setup->screen, w, h, size); });
  state.counters["blits"] = blits;
  Report(state, c, setup->screen.Pixels().Bytes());
}

void BM_PictureTick(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto setup = std::make_unique<Setup>(w, h);
  PictureTick(setup->gdi, setup->screen, w, h);
  for (auto _ : state) {
    PictureTick(setup->gdi, setup->screen, w, h);
    benchmark::DoNotOptimize(setup->screen.Pixels().Data());
    benchmark::ClobberMemory();
  }
  const Costs c = MeasureInTurns(w, h, [&] { PictureTick(setup->gdi, setup->screen, w, h); });
  Report(state, c, setup->screen.Pixels().Bytes());
}

// A whole-screen Rectangle (white brush, black pen): beside memset.
void BM_FillScreen(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto setup = std::make_unique<Setup>(w, h);
  Gdi& gdi = setup->gdi;
  auto fill = [&] {
    HDC hDC = gdi.GetDC(kWindow);
    gdi.Rectangle(hDC, 0, 0, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    gdi.ReleaseDC(kWindow, hDC);
    setup->screen.Land();
  };
  for (auto _ : state) {
    fill();
    benchmark::ClobberMemory();
  }
  Report(state, MeasureInTurns(w, h, fill), setup->screen.Pixels().Bytes());
}

// A whole-screen BitBlt from a bitmap of the screen's size: beside memcpy.
void BM_BlitScreen(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto setup = std::make_unique<Setup>(w, h);
  Gdi& gdi = setup->gdi;
  HDC hDC = gdi.GetDC(kWindow);
  HDC mem = gdi.CreateCompatibleDC(hDC);
  HBITMAP frame = gdi.CreateCompatibleBitmap(hDC, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
  HGDIOBJ old = gdi.SelectObject(mem, frame);
  auto blit = [&] {
    gdi.BitBlt(hDC, 0, 0, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h), mem, 0, 0, SRCCOPY);
    setup->screen.Land();
  };
  for (auto _ : state) {
    blit();
    benchmark::ClobberMemory();
  }
  Report(state, MeasureInTurns(w, h, blit), setup->screen.Pixels().Bytes());
  gdi.SelectObject(mem, old);
  gdi.DeleteDC(mem);
  gdi.DeleteObject(frame);
  gdi.ReleaseDC(kWindow, hDC);
}

// The logo squeezed into one tile (the first half of a tiling tick).
void BM_StretchLogo(benchmark::State& state) {
  const auto size = static_cast<std::int16_t>(state.range(0));
  auto setup = std::make_unique<Setup>(640, 480);
  Gdi& gdi = setup->gdi;
  HDC hDC = gdi.GetDC(kWindow);
  HBITMAP logo = gdi.LoadBitmap(kInstance, 103);
  HDC c = gdi.CreateCompatibleDC(hDC);
  HGDIOBJ oldLogo = gdi.SelectObject(c, logo);
  HDC d = gdi.CreateCompatibleDC(hDC);
  HBITMAP tile = gdi.CreateCompatibleBitmap(hDC, size, size);
  HGDIOBJ oldTile = gdi.SelectObject(d, tile);
  for (auto _ : state) {
    gdi.StretchBlt(d, 0, 0, size, size, c, 0, 0, 340, 200, SRCCOPY);
    benchmark::ClobberMemory();
  }
  gdi.SelectObject(c, oldLogo);
  gdi.SelectObject(d, oldTile);
  gdi.DeleteDC(c);
  gdi.DeleteDC(d);
  gdi.DeleteObject(logo);
  gdi.DeleteObject(tile);
  gdi.ReleaseDC(kWindow, hDC);
}

// A screenshot of a tiled screen written as the host writes one: encoded and
// put in place of the file beside the others.
void BM_WriteShot(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto setup = std::make_unique<Setup>(w, h);
  TilingTick(setup->gdi, setup->screen, w, h, 70);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("drune_bench_" + std::to_string(getpid()) + ".png");
  std::string error;
  for (auto _ : state) {
    if (!drune::platform::WritePng(setup->screen.Pixels(), file, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["png_kb"] = static_cast<double>(std::filesystem::file_size(file)) / 1024;
  std::filesystem::remove(file);
}

// The two references on their own, for the listing.
void BM_FrameMemcpy(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0) * state.range(1) * 4);
  std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2), own(bytes, 3);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_FrameMemset(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0) * state.range(1) * 4);
  std::vector<std::uint8_t> b(bytes, 2);
  int flip = 0;
  for (auto _ : state) {
    std::memset(b.data(), ++flip & 0xFF, bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

const std::int64_t kScreens[][2] = {{640, 480}, {1920, 1080}, {3840, 2160}};

void TileArgs(benchmark::internal::Benchmark* b) {
  for (const auto& s : kScreens) {
    for (std::int64_t edge : {70, 250}) b->Args({s[0], s[1], edge});
  }
}

void ScreenArgs(benchmark::internal::Benchmark* b) {
  for (const auto& s : kScreens) b->Args({s[0], s[1]});
}

BENCHMARK(BM_TilingTick)->Apply(TileArgs)->ArgNames({"w", "h", "edge"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PictureTick)->Apply(ScreenArgs)->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillScreen)->Apply(ScreenArgs)->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlitScreen)->Apply(ScreenArgs)->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchLogo)->Arg(70)->Arg(250)->ArgNames({"edge"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteShot)->Apply(ScreenArgs)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMemcpy)->Apply(ScreenArgs)->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemset)->Apply(ScreenArgs)->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

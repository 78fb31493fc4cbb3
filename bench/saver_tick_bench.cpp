// One tick of the saver, the whole WM_TIMER handling of its window procedure,
// on the real platform over a headless screen, beside a memcpy and a memset of
// the same frame in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "drune/module.h"
#include "backends/headless/headless_backend.h"
#include "system/platform.h"
#include "saver/noname00.h"
#include "saver/timeline.h"
#include "shell/skeleton.h"
#include "core/trace.h"
#include "user/instance.h"

namespace {

using drune::platform::HeadlessBackend;
using drune::platform::Platform;
using Clock = std::chrono::steady_clock;

// A saver window on a W x H headless screen, for the length of one benchmark.
class SaverOnScreen {
 public:
  SaverOnScreen(int width, int height) {
    dir_ = std::filesystem::temp_directory_path() / "drune-bench";
    std::filesystem::create_directories(dir_);
    drune::platform::HeadlessConfig config;
    config.width = width;
    config.height = height;
    backend_ = std::make_unique<HeadlessBackend>(std::move(config),
                                                 drune::platform::HeadlessCallbacks{});
    drune::platform::PlatformConfig pc;
    pc.windir = dir_;
    platform_ = std::make_unique<Platform>(pc, *backend_, trace_, drune::DruneResources());
    hMainInstance = drune::platform::kModuleInstance;
    char command[] = "/s";
    ok_ = AppInit(hMainInstance, 0, SW_SHOWNORMAL, command) != 0;
  }
  bool ok() const { return ok_; }

 private:
  std::filesystem::path dir_;
  drune::platform::Trace trace_;
  std::unique_ptr<HeadlessBackend> backend_;
  std::unique_ptr<Platform> platform_;
  bool ok_ = false;
};

// Each round times a batch of ticks, then a batch of frame memcpys and
// memsets, back to back; the fastest batch of each kind is kept, so that a
// busy machine disturbs the ratios as little as it can. Two memsets: one of a
// frame of its own (like the screen at the start of a tick batch, last written
// a round ago with the others' traffic in between, so a frame too large to
// stay cached is cold for all), and one of the frame the memcpy just wrote
// (warm where the cache holds it).
template <class Tick>
void MeasureBesideCopies(benchmark::State& state, std::size_t frameBytes, Tick tick) {
  constexpr int kBatch = 8;
  std::vector<unsigned char> a(frameBytes, 1), b(frameBytes, 2), c(frameBytes, 3);
  double bestTick = 1e300, bestCopy = 1e300, bestSet = 1e300, bestWarmSet = 1e300;
  auto perOp = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::nano>(to - from).count() / kBatch;
  };
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) tick();
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::memcpy(b.data(), a.data(), frameBytes);
      benchmark::ClobberMemory();
    }
    auto t2 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::memset(b.data(), i, frameBytes);
      benchmark::ClobberMemory();
    }
    auto t3 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::memset(c.data(), i, frameBytes);
      benchmark::ClobberMemory();
    }
    auto t4 = Clock::now();
    bestTick = std::min(bestTick, perOp(t0, t1));
    bestCopy = std::min(bestCopy, perOp(t1, t2));
    bestWarmSet = std::min(bestWarmSet, perOp(t2, t3));
    bestSet = std::min(bestSet, perOp(t3, t4));
  }
  state.counters["tick_us"] = bestTick / 1000.0;
  state.counters["memcpy_us"] = bestCopy / 1000.0;
  state.counters["memset_us"] = bestSet / 1000.0;
  state.counters["memset_warm_us"] = bestWarmSet / 1000.0;
  state.counters["ratio_memcpy"] = bestTick / bestCopy;
  state.counters["ratio_memset"] = bestTick / bestSet;
  state.counters["ratio_memset_warm"] = bestTick / bestWarmSet;
}

std::size_t FrameBytes(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// The whole WM_TIMER handling of the saver window on a tiling tick. args: width, height, edge
void BM_SaverTilingTick(benchmark::State& state) {
  auto width = static_cast<int>(state.range(0));
  auto height = static_cast<int>(state.range(1));
  auto edge = static_cast<std::int16_t>(state.range(2));
  SaverOnScreen saver(width, height);
  if (!saver.ok()) {
    state.SkipWithError("no saver window");
    return;
  }
  MeasureBesideCopies(state, FrameBytes(width, height), [edge] {
    globalcount = 0;  // the next tick tiles
    size = edge;
    movement = 2;
    benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
  });
}

// The whole WM_TIMER handling on the picture tick. args: width, height
void BM_SaverPictureTick(benchmark::State& state) {
  auto width = static_cast<int>(state.range(0));
  auto height = static_cast<int>(state.range(1));
  SaverOnScreen saver(width, height);
  if (!saver.ok()) {
    state.SkipWithError("no saver window");
    return;
  }
  MeasureBesideCopies(state, FrameBytes(width, height), [] {
    globalcount = 766;  // the next tick shows the picture
    benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
  });
}

BENCHMARK(BM_SaverTilingTick)
    ->ArgNames({"w", "h", "edge"})
    ->Args({640, 480, 70})
    ->Args({640, 480, 250})
    ->Args({1920, 1080, 70})
    ->Args({1920, 1080, 250})
    ->Args({3840, 2160, 70})
    ->Args({3840, 2160, 250})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_SaverPictureTick)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

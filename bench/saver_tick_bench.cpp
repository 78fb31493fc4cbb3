// One tick of the saver, the whole WM_TIMER handling of its window procedure
// and the present after it, on the real platform over a headless screen,
// beside a memcpy and a memset of the same frame in the same run; and a second
// of ticks on a display that shows 60 presents a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "saver/noname00.h"
#include "saver/timeline.h"
#include "saver_on_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
using drune::bench::PacedHeadless;
using drune::bench::SaverOnScreen;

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

// The whole WM_TIMER handling of the saver window on a tiling tick, and the
// present after it, which lands it. args: width, height, edge
void BM_SaverTilingTick(benchmark::State& state) {
  auto width = static_cast<int>(state.range(0));
  auto height = static_cast<int>(state.range(1));
  auto edge = static_cast<std::int16_t>(state.range(2));
  SaverOnScreen saver(width, height, "drune-bench");
  if (!saver.ok()) {
    state.SkipWithError("no saver window");
    return;
  }
  drune::platform::Screen& screen = saver.screen();
  MeasureBesideCopies(state, FrameBytes(width, height), [edge, &screen] {
    globalcount = 0;  // the next tick tiles
    size = edge;
    movement = 2;
    benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
    screen.Present();
  });
}

// A second of the saver's tiling, 100 ticks from the smallest tile edge on,
// each followed by a present, on a display that shows one present in each of
// its 60 refreshes: the bytes
// written into the frame in that second beside 60 whole frames, and its time
// beside 60 memsets of the frame. args: width, height
void BM_SaverSecondAt60Hz(benchmark::State& state) {
  auto width = static_cast<int>(state.range(0));
  auto height = static_cast<int>(state.range(1));
  SaverOnScreen saver(width, height, "drune-bench");
  if (!saver.ok()) {
    state.SkipWithError("no saver window");
    return;
  }
  drune::platform::Screen& screen = saver.screen();
  PacedHeadless& backend = saver.backend();
  backend.paced = true;
  const std::size_t frameBytes = FrameBytes(width, height);
  std::vector<unsigned char> frame(frameBytes, 1);
  auto second = [&] {
    globalcount = 0;
    size = 70;
    movement = 2;
    for (int tick = 0; tick < 100; ++tick) {
      backend.ms += 10;
      benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
      screen.Present();
    }
  };
  second();  // into the steady state
  double bestSecond = 1e300, bestMemsets = 1e300;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const std::uint64_t before = screen.BytesWritten();
    auto t0 = Clock::now();
    second();
    auto t1 = Clock::now();
    for (int i = 0; i < 60; ++i) {
      std::memset(frame.data(), i, frameBytes);
      benchmark::ClobberMemory();
    }
    auto t2 = Clock::now();
    bytes = screen.BytesWritten() - before;
    bestSecond = std::min(bestSecond, std::chrono::duration<double, std::micro>(t1 - t0).count());
    bestMemsets = std::min(bestMemsets, std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  const double frames60 = 60.0 * static_cast<double>(frameBytes);
  state.counters["bytes_per_s"] = static_cast<double>(bytes);
  state.counters["memset60_bytes"] = frames60;
  state.counters["ratio_bytes"] = static_cast<double>(bytes) / frames60;
  state.counters["second_us"] = bestSecond;
  state.counters["memset60_us"] = bestMemsets;
  state.counters["ratio_memset60"] = bestSecond / bestMemsets;
}

// The whole WM_TIMER handling on the picture tick, and the present. args: width, height
void BM_SaverPictureTick(benchmark::State& state) {
  auto width = static_cast<int>(state.range(0));
  auto height = static_cast<int>(state.range(1));
  SaverOnScreen saver(width, height, "drune-bench");
  if (!saver.ok()) {
    state.SkipWithError("no saver window");
    return;
  }
  drune::platform::Screen& screen = saver.screen();
  MeasureBesideCopies(state, FrameBytes(width, height), [&screen] {
    globalcount = 766;  // the next tick shows the picture
    benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
    screen.Present();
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

BENCHMARK(BM_SaverSecondAt60Hz)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SaverPictureTick)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

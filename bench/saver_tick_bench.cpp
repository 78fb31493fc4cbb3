// One tick of the saver, the whole WM_TIMER handling of its window procedure,
// on the real platform over a headless screen, beside a memcpy and a memset of
// the same frame in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "drune/module.h"
#include "headless_backend.h"
#include "platform.h"
#include "saver/noname00.h"
#include "saver/timeline.h"
#include "shell/skeleton.h"
#include "trace.h"
#include "windows.h"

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
    hMainInstance = drune::platform::Windows::kInstance;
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

double NanosPerCopy(std::size_t bytes, bool copy) {
  std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
  constexpr int kReps = 30;
  auto start = Clock::now();
  for (int i = 0; i < kReps; ++i) {
    if (copy) {
      std::memcpy(b.data(), a.data(), bytes);
    } else {
      std::memset(b.data(), i, bytes);
    }
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kReps;
}

void Report(benchmark::State& state, double tickNs, std::size_t frameBytes) {
  double copyNs = NanosPerCopy(frameBytes, true);
  double setNs = NanosPerCopy(frameBytes, false);
  state.counters["memcpy_us"] = copyNs / 1000.0;
  state.counters["memset_us"] = setNs / 1000.0;
  state.counters["tick_us"] = tickNs / 1000.0;
  state.counters["ratio_memcpy"] = tickNs / copyNs;
  state.counters["ratio_memset"] = tickNs / setNs;
}

// args: width, height, tile edge
void BM_TilingTick(benchmark::State& state) {
  auto width = static_cast<int>(state.range(0));
  auto height = static_cast<int>(state.range(1));
  auto edge = static_cast<std::int16_t>(state.range(2));
  SaverOnScreen saver(width, height);
  if (!saver.ok()) {
    state.SkipWithError("no saver window");
    return;
  }
  std::int64_t ticks = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    globalcount = 0;  // the next tick tiles
    size = edge;
    movement = 2;
    benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
    ++ticks;
  }
  double tickNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                  static_cast<double>(ticks);
  Report(state, tickNs, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
}

void BM_PictureTick(benchmark::State& state) {
  auto width = static_cast<int>(state.range(0));
  auto height = static_cast<int>(state.range(1));
  SaverOnScreen saver(width, height);
  if (!saver.ok()) {
    state.SkipWithError("no saver window");
    return;
  }
  std::int64_t ticks = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    globalcount = 766;  // the next tick shows the picture
    benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
    ++ticks;
  }
  double tickNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                  static_cast<double>(ticks);
  Report(state, tickNs, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
}

BENCHMARK(BM_TilingTick)
    ->ArgNames({"w", "h", "edge"})
    ->Args({640, 480, 70})
    ->Args({640, 480, 250})
    ->Args({1920, 1080, 70})
    ->Args({1920, 1080, 250})
    ->Args({3840, 2160, 70})
    ->Args({3840, 2160, 250})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_PictureTick)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

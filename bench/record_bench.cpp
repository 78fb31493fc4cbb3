// --record's cost per frame: the saver's tiling drawn as in a run (four 10 ms
// ticks between frames at 25 a second), each frame found against the one
// before and written (GIF, APNG) to /dev/null, beside --shot's PNG of one
// frame (the same screen, written to a file as --shot writes it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "backends/headless/headless_backend.h"
#include "core/trace.h"
#include "drune/module.h"
#include "files/output_stream.h"
#include "gfx/png.h"
#include "host/recorder.h"
#include "saver/noname00.h"
#include "shell/skeleton.h"
#include "system/platform.h"
#include "user/instance.h"

namespace {

using drune::platform::HeadlessBackend;
using drune::platform::Platform;
using Clock = std::chrono::steady_clock;

// The saver on a W x H headless screen, for the length of one benchmark.
class Saver {
 public:
  Saver(int width, int height) {
    dir_ = std::filesystem::temp_directory_path() / "drune-record-bench";
    std::filesystem::create_directories(dir_);
    drune::platform::HeadlessConfig config;
    config.width = width;
    config.height = height;
    backend_ = std::make_unique<HeadlessBackend>(std::move(config), drune::platform::HeadlessCallbacks{});
    drune::platform::PlatformConfig pc;
    pc.windir = dir_;
    platform_ = std::make_unique<Platform>(pc, *backend_, trace_, drune::DruneResources());
    hMainInstance = drune::platform::kModuleInstance;
    char command[] = "/s";
    ok_ = AppInit(hMainInstance, 0, SW_SHOWNORMAL, command) != 0;
  }
  bool ok() const { return ok_; }
  drune::platform::Screen& screen() { return platform_->screen(); }
  const std::filesystem::path& dir() const { return dir_; }
  // The ticks of one frame's time, the screen presented after each.
  void FrameOfTicks() {
    for (int i = 0; i < 4; ++i) {
      benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
      screen().Present();
    }
  }

 private:
  std::filesystem::path dir_;
  drune::platform::Trace trace_;
  std::unique_ptr<HeadlessBackend> backend_;
  std::unique_ptr<Platform> platform_;
  bool ok_ = false;
};

// args: width, height, format (0 APNG, 1 GIF). Only the recording is timed.
void BM_RecordFrame(benchmark::State& state) {
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  const auto format = state.range(2) == 1 ? drune::host::RecordFormat::Gif : drune::host::RecordFormat::Apng;
  Saver saver(width, height);
  std::string error;
  std::unique_ptr<drune::platform::OutputStream> out = drune::platform::OutputStream::Open("/dev/null", error);
  if (!saver.ok() || !out) {
    state.SkipWithError(("no saver or no /dev/null: " + error).c_str());
    return;
  }
  drune::host::Recorder recorder(saver.screen(), std::move(out), format, 25, 0);
  // Into the tiling, past the first (whole) frame.
  for (int i = 0; i < 50; ++i) saver.FrameOfTicks();
  std::uint32_t now = 0;
  recorder.Run(now);
  for (auto _ : state) {
    saver.FrameOfTicks();
    now += 40;
    const auto t0 = Clock::now();
    recorder.Run(now);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::string finishError;
  if (!recorder.Finish(now + 40, finishError)) state.SkipWithError(finishError.c_str());
}

// --shot of one frame of the same tiling: args width, height.
void BM_ShotOfOneFrame(benchmark::State& state) {
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  Saver saver(width, height);
  if (!saver.ok()) {
    state.SkipWithError("no saver");
    return;
  }
  for (int i = 0; i < 50; ++i) saver.FrameOfTicks();
  const std::filesystem::path shot = saver.dir() / "shot.png";
  for (auto _ : state) {
    state.PauseTiming();
    saver.FrameOfTicks();
    const drune::platform::Surface& pixels = saver.screen().Pixels();
    state.ResumeTiming();
    std::string error;
    if (!drune::platform::WritePng(pixels, shot, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

}  // namespace

BENCHMARK(BM_RecordFrame)
    ->ArgNames({"w", "h", "gif"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShotOfOneFrame)->ArgNames({"w", "h"})->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

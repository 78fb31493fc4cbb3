// --record's cost per frame: the saver's tiling drawn as in a run (four 10 ms
// ticks between frames at 25 a second), each frame found against the one
// before and written (GIF, APNG) to /dev/null, beside --shot's PNG of one
// frame (the same screen, written to a file as --shot writes it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "files/output_stream.h"
#include "gfx/png.h"
#include "host/recorder.h"
#include "saver/noname00.h"
#include "saver_on_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// The saver, four 10 ms ticks a frame at 25 a second.
class Saver : public drune::bench::SaverOnScreen {
 public:
  Saver(int width, int height) : SaverOnScreen(width, height, "drune-record-bench") {}
  // The ticks of one frame's time, the screen presented after each.
  void FrameOfTicks() {
    for (int i = 0; i < 4; ++i) {
      benchmark::DoNotOptimize(ScreenSaverProc(hMainWindow, WM_TIMER, 123, 0));
      screen().Present();
    }
  }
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

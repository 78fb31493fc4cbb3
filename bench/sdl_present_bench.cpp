// What a Present costs on a real X server (a private 1920x1080 Xvfb): one that
// reaches the display, and one that the throttle holds back, through the
// present path DRUNE_PRESENT names (default: X11 shared memory).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "support/xvfb.h"
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/keys.h"

namespace {

using drune::platform::Pixel;
using drune::platform::SdlBackend;
using drune::platform::Surface;

constexpr int kW = 1920;
constexpr int kH = 1080;

// One server for the whole run; its own display, never the user's.
drune::testing::Xvfb* Server() {
  static drune::testing::Xvfb server(kW, kH, 200, 230);
  return server.Empty() ? nullptr : &server;
}

std::unique_ptr<SdlBackend> Open(benchmark::State& state) {
  auto* server = Server();
  if (server == nullptr) {
    state.SkipWithError("Xvfb could not start");
    return nullptr;
  }
  setenv("DISPLAY", server->Display().c_str(), 1);
  drune::platform::SdlOptions options;
  options.displays.x11 = server->Display();
  // As the host reads it: the path DRUNE_PRESENT names.
  if (const char* named = std::getenv("DRUNE_PRESENT"))
    options.present = drune::platform::ParsePresentPath(named).value_or(drune::platform::PresentPath::Auto);
  std::string error;
  auto b = SdlBackend::Create(options, error);
  if (!b) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  state.SetLabel(b->PresentName());  // DRUNE_PRESENT=gl measures SDL's renderer
  return b;
}

Surface Frame(int i) {
  Surface s(kW, kH);
  s.Fill(s.Bounds(), static_cast<Pixel>(0x010203 * (i & 0x3F)));
  return s;
}

// A full-screen Present that reaches the display: the previous one is past
// the throttle interval when it starts (the wait is not timed).
void BM_SdlPresentShown1920x1080(benchmark::State& state) {
  auto b = Open(state);
  if (!b) return;
  Surface frames[2] = {Frame(1), Frame(2)};
  int i = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(drune::platform::Presenter::kIntervalMs + 1));
    const auto t0 = std::chrono::steady_clock::now();
    {
      const drune::platform::Rect all = frames[i & 1].Bounds();
      b->Frames().Present(frames[i & 1], {&all, 1});
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++i;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frames[0].Bytes()));
}
BENCHMARK(BM_SdlPresentShown1920x1080)->UseManualTime()->Unit(benchmark::kMillisecond);

// The shared-memory output as the screen uses it: the frame drawn straight
// into the backend's framebuffer, presented, and timed until the server has
// read it (the wait the next tick's first write makes).
void BM_ShmFramebufferShown1920x1080(benchmark::State& state) {
  auto b = Open(state);
  if (!b) return;
  const std::optional<drune::platform::PixelRows> fb = b->Frames().BeginDraw({});
  if (!fb) {
    state.SkipWithError("no framebuffer on this path");
    return;
  }
  Surface screen = Surface::Over(fb->pixels, fb->width, fb->height);
  int i = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(drune::platform::Presenter::kIntervalMs + 1));
    b->Frames().BeginDraw({});
    screen.Fill(screen.Bounds(), static_cast<Pixel>(0x010203 * (++i & 0x3F)));
    const auto t0 = std::chrono::steady_clock::now();
    const drune::platform::Rect all = screen.Bounds();
    b->Frames().Present(screen, {&all, 1});
    b->Frames().BeginDraw({});
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
BENCHMARK(BM_ShmFramebufferShown1920x1080)->UseManualTime()->Unit(benchmark::kMillisecond);

// SDL's own window framebuffer with its acceleration off (on X11 its
// shared-memory path, XShmPutImage and XSync), for comparison: the frame
// drawn into SDL's surface, and SDL_UpdateWindowSurface timed.
void BM_SdlWindowSurfaceShown1920x1080(benchmark::State& state) {
  auto* server = Server();
  if (server == nullptr) {
    state.SkipWithError("Xvfb could not start");
    return;
  }
  setenv("DISPLAY", server->Display().c_str(), 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("surface", 0, 0, kW, kH, SDL_WINDOW_BORDERLESS);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) {
    state.SkipWithError(SDL_GetError());
  } else {
    int i = 0;
    for (auto _ : state) {
      std::this_thread::sleep_for(std::chrono::milliseconds(drune::platform::Presenter::kIntervalMs + 1));
      SDL_FillRect(surface, nullptr, static_cast<Uint32>(0x010203 * (++i & 0x3F)));
      const auto t0 = std::chrono::steady_clock::now();
      SDL_UpdateWindowSurface(window);
      const auto t1 = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
  }
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, nullptr);
}
BENCHMARK(BM_SdlWindowSurfaceShown1920x1080)->UseManualTime()->Unit(benchmark::kMillisecond);

// Back-to-back full-screen Presents: most only upload into the texture.
void BM_SdlPresentBurst1920x1080(benchmark::State& state) {
  auto b = Open(state);
  if (!b) return;
  Surface frames[2] = {Frame(3), Frame(4)};
  int i = 0;
  for (auto _ : state) {
    {
      const drune::platform::Rect all = frames[i & 1].Bounds();
      b->Frames().Present(frames[i & 1], {&all, 1});
    }
    ++i;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frames[0].Bytes()));
}
BENCHMARK(BM_SdlPresentBurst1920x1080)->Unit(benchmark::kMillisecond);

// A memcpy of the same bytes, for scale.
void BM_Memcpy1920x1080(benchmark::State& state) {
  const Surface from = Frame(5);
  Surface to(kW, kH);
  for (auto _ : state) {
    std::memcpy(to.Data(), from.Data(), from.Bytes());
    benchmark::DoNotOptimize(to.Data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.Bytes()));
}
BENCHMARK(BM_Memcpy1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace

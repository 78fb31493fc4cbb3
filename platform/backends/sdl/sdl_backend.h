// The SDL2 display backend: a real full-screen or windowed display, real input
// and a steady clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/sdl/events.h"
#include "backends/sdl/outputs.h"
#include "backends/sdl/sdl_session.h"
#include "backends/sdl/x11_hold.h"
#include "core/backend.h"
#include "core/run_clock.h"

struct SDL_Window;
union SDL_Event;

namespace drune::platform {

struct SdlOptions {
  // A plain window of this pixel size; none: full screen on the whole display.
  std::optional<std::pair<int, int>> windowSize = std::nullopt;
  // How frames reach the display; none: as DRUNE_PRESENT says (auto, shm or
  // gl), else the best the video driver has.
  std::optional<PresentPath> present = std::nullopt;
  // SDL's video driver by name (any, SDL's invisible ones too); none: the
  // first real display that opens.
  std::optional<std::string> videoDriver = std::nullopt;
};

class SdlBackend : public Backend {
 public:
  // Opens the display; nullptr and a one-line message in `error` when it
  // cannot. Only one can be open at a time (SDL's video state is per process).
  static std::unique_ptr<SdlBackend> Create(const SdlOptions& options, std::string& error);
  ~SdlBackend() override;

  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  int ScreenWidth() const override { return width_; }
  int ScreenHeight() const override { return height_; }
  std::uint32_t Now() const override { return clock_.Now(); }
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  void Present(const Surface& screen, std::span<const Rect> changed) override;
  std::optional<PixelRows> Framebuffer() override { return presenter_->Framebuffer(); }
  void BeginDraw() override { presenter_->BeginDraw(); }
  std::uint64_t Presents() const override { return presenter_->Presents(); }
  // "x11-shm", "x11" or "gl (renderer)".
  std::string PresentName() const { return presenter_->OutputName(); }
  void ShowCursor(bool shown) override;
  void GrabInput(bool grab) override;
  void WarpCursor(int x, int y) override;
  std::optional<Point> PointerPosition() override;
  std::optional<int> Dpi() override;
  std::vector<Rect> Monitors() override;
  void Beep() override;

  // How often an X11 full-screen window puts itself back on top.
  static constexpr std::uint32_t kRaiseIntervalMs = 250;

 private:
  SdlBackend() = default;
  void KeepOnTop();
  std::optional<InputEvent> Translate(const SDL_Event& ev);

  // Declared first, so it closes SDL after everything below is gone.
  SdlSession session_;
  SdlWindowPtr window_;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<SdlEvents> events_;
  std::unique_ptr<X11Hold> hold_;  // on X11: the grabs, as real X grabs
  bool raises_ = false;            // full screen on X11: raised every kRaiseIntervalMs

  int width_ = 0;  // output pixels: the screen
  int height_ = 0;
  RunClock clock_;

  std::uint32_t lastRaise_ = 0;
  std::vector<Rect> monitors_;  // relative to the window; empty in a plain window
};

}  // namespace drune::platform

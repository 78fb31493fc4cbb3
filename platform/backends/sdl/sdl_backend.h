// The SDL2 display backend: a real full-screen or windowed display, real input
// and a steady clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace drune::platform {

struct SdlOptions {
  // A plain window of this pixel size; none: full screen on the whole display.
  std::optional<std::pair<int, int>> windowSize;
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
  std::uint32_t Now() const override;
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  void Present(const Surface& screen, std::span<const Rect> changed) override;
  void ShowCursor(bool shown) override;
  void GrabInput(bool grab) override;
  void WarpCursor(int x, int y) override;
  std::optional<Point> PointerPosition() override;

  // Real presents are at most one per this many milliseconds (about one
  // refresh of a 60 Hz display, so a 100 Hz redraw shows every other frame
  // and a slow display leaves the timers their time); a later one waits in
  // the texture and Wait() shows it when its time comes.
  static constexpr std::uint32_t kPresentIntervalMs = 16;
  // How often an X11 full-screen window puts itself back on top.
  static constexpr std::uint32_t kRaiseIntervalMs = 250;

 private:
  struct SdlSession {
    bool open = false;
    SdlSession() = default;
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    ~SdlSession();
  };
  struct WindowDeleter { void operator()(SDL_Window* w) const; };
  struct RendererDeleter { void operator()(SDL_Renderer* r) const; };
  struct TextureDeleter { void operator()(SDL_Texture* t) const; };
  struct Restacker;  // keeps an X11 full-screen window above the others
  struct RestackerDeleter { void operator()(Restacker* r) const; };

  SdlBackend() = default;
  bool MakeTexture(std::string& error);
  void Flush(bool force);
  void KeepOnTop();
  std::optional<InputEvent> Translate(const SDL_Event& ev);
  Point ToPixels(int x, int y) const;

  // Declared first, so it closes SDL after everything below is gone.
  SdlSession session_;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  std::unique_ptr<Restacker, RestackerDeleter> restacker_;

  int width_ = 0;         // output pixels: the screen
  int height_ = 0;
  int windowWidth_ = 0;   // window units, in which SDL reports the mouse
  int windowHeight_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  bool framePending_ = false;   // the texture holds rows not yet shown
  bool needFullUpload_ = false; // the texture was lost; the next Present sends all rows
  std::uint32_t lastPresent_ = 0;
  std::uint32_t lastRaise_ = 0;
  bool presented_ = false;
  std::optional<Point> lastMouse_;  // last position reported or warped to
  bool active_ = true;
};

}  // namespace drune::platform

// Putting frames on the display: the changed rows go into a streaming XRGB
// texture at once, and the texture is shown at most every kIntervalMs; a
// frame held back is shown when its time comes, never dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "gfx/geometry.h"
#include "gfx/surface.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace drune::platform {

class SdlPresenter {
 public:
  // About one refresh of a 60 Hz display: a 100 Hz redraw shows every other
  // frame, and a slow display leaves the timers their time.
  static constexpr std::uint32_t kIntervalMs = 16;

  // Null and a one-line message when the window cannot be drawn into.
  static std::unique_ptr<SdlPresenter> Create(SDL_Window* window, std::string& error);
  ~SdlPresenter();
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // The output's size in pixels: the screen.
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Takes the changed parts of the frame, and shows it when its time has come.
  void Present(const Surface& screen, std::span<const Rect> changed, std::uint32_t now);
  // Shows a held frame once its time has come (`force`: now).
  void Show(std::uint32_t now, bool force);
  // When a held frame is due; nothing when none is held.
  bool Pending() const { return pending_; }
  std::uint32_t DueAt() const { return lastShown_ + kIntervalMs; }
  // The window was uncovered: show the frame again.
  void Exposed() { pending_ = true; }
  // The renderer lost its textures: make a new one and take all rows next time.
  void DeviceReset();

 private:
  struct RendererDeleter { void operator()(SDL_Renderer* r) const; };
  struct TextureDeleter { void operator()(SDL_Texture* t) const; };
  SdlPresenter() = default;
  bool MakeTexture(std::string& error);

  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  int width_ = 0;
  int height_ = 0;
  bool pending_ = false;     // the texture holds rows not yet shown
  bool needFull_ = false;    // the texture was lost; the next Present sends all rows
  bool shown_ = false;
  std::uint32_t lastShown_ = 0;
};

}  // namespace drune::platform

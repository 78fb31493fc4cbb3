// SDL's renderer (OpenGL where the display has it): the changed rows go into a
// streaming XRGB texture, and a show draws the texture and presents.
#pragma once

#include <memory>
#include <string>

#include "backends/present/present_output.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace drune::platform {

class TextureOutput final : public PresentOutput {
 public:
  // Null and a one-line message when the window cannot be drawn into.
  static std::unique_ptr<TextureOutput> Create(SDL_Window* window, std::string& error);
  ~TextureOutput() override;
  TextureOutput(const TextureOutput&) = delete;
  TextureOutput& operator=(const TextureOutput&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  std::string Name() const override;
  void Take(const Surface& screen, const Rect& r) override;
  void Show(std::span<const Rect> rects) override;
  bool Reset() override;

 private:
  struct RendererDeleter { void operator()(SDL_Renderer* r) const; };
  struct TextureDeleter { void operator()(SDL_Texture* t) const; };
  TextureOutput() = default;
  bool MakeTexture(std::string& error);

  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace drune::platform

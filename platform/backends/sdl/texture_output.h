// SDL's renderer (OpenGL where the display has it): the changed rows go into a
// streaming XRGB texture, and a show draws the texture over the whole window
// and presents.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backends/sdl/split_output.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace drune::platform {

class TextureOutput final : public PartOutput {
 public:
  // The window showing `part` of the screen (screen pixels), or with none the
  // whole screen at the window's size in pixels. Null and a one-line message
  // when the window cannot be drawn into.
  static std::unique_ptr<TextureOutput> Create(SDL_Window* window, std::optional<Rect> part,
                                               std::string& error);
  ~TextureOutput() override;
  TextureOutput(const TextureOutput&) = delete;
  TextureOutput& operator=(const TextureOutput&) = delete;

  int Width() const override { return part_.Width(); }
  int Height() const override { return part_.Height(); }
  std::string Name() const override;
  void Take(const Surface& screen, const Rect& r) override;
  void Show(std::span<const Rect> rects) override;
  bool Reset() override;
  const Rect& Part() const override { return part_; }
  bool Place(const Rect& part) override;

 private:
  struct RendererDeleter { void operator()(SDL_Renderer* r) const; };
  struct TextureDeleter { void operator()(SDL_Texture* t) const; };
  TextureOutput() = default;
  bool MakeTexture(std::string& error);

  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  Rect part_;  // of the screen, which the texture holds
};

}  // namespace drune::platform

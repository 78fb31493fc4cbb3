#include "backends/sdl/texture_output.h"

#include <SDL.h>

#include <cstring>

#include "backends/sdl/sdl_error.h"

namespace drune::platform {

void TextureOutput::RendererDeleter::operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
void TextureOutput::TextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

TextureOutput::~TextureOutput() = default;

std::unique_ptr<TextureOutput> TextureOutput::Create(SDL_Window* window, std::string& error) {
  std::unique_ptr<TextureOutput> p(new TextureOutput());
  // No vsync: a present must not hold up the 10 ms timers.
  p->renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  if (!p->renderer_) {
    error = SdlError("cannot draw into the window");
    return nullptr;
  }
  if (SDL_GetRendererOutputSize(p->renderer_.get(), &p->width_, &p->height_) != 0 ||
      p->width_ <= 0 || p->height_ <= 0) {
    error = SdlError("cannot read the window's size");
    return nullptr;
  }
  if (!p->MakeTexture(error)) return nullptr;
  return p;
}

std::string TextureOutput::Name() const {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_.get(), &info);
  return std::string("gl (") + (info.name != nullptr ? info.name : "?") + ")";
}

bool TextureOutput::MakeTexture(std::string& error) {
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, width_, height_));
  if (!texture_) {
    error = SdlError("cannot make the screen texture");
    return false;
  }
  // Start black, so that a first partial show has nothing undefined.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
    std::memset(pixels, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height_));
    SDL_UnlockTexture(texture_.get());
  }
  return true;
}

bool TextureOutput::Reset() {
  std::string ignored;
  return MakeTexture(ignored);
}

void TextureOutput::Take(const Surface& screen, const Rect& r) {
  const SDL_Rect rect{r.left, r.top, r.Width(), r.Height()};
  const int pitch = screen.Width() * static_cast<int>(sizeof(Pixel));
  SDL_UpdateTexture(texture_.get(), &rect, screen.Row(r.top) + r.left, pitch);
}

void TextureOutput::Show(std::span<const Rect>) {
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
}

}  // namespace drune::platform

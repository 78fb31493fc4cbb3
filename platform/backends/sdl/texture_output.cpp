/*
 * Shows one part of the screen through an SDL renderer and a streaming texture. Create makes the
 * renderer, settles the part and then makes the texture; Take copies changed pixels into that
 * texture, and Show puts it in the window. Place and Reset replace the texture with a new one, so
 * earlier pixels are gone and must be taken again.
 */
#include "backends/sdl/texture_output.h"

#include <SDL.h>

#include <cstring>

#include "backends/sdl/native_window.h"
#include "backends/sdl/sdl_error.h"

namespace drune::platform {

void TextureOutput::RendererDeleter::operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
void TextureOutput::TextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

TextureOutput::~TextureOutput() = default;

std::unique_ptr<TextureOutput> TextureOutput::Create(SDL_Window* window, std::optional<Rect> part,
                                                     std::string& error) {
  std::unique_ptr<TextureOutput> p(new TextureOutput());
  // No vsync: a present must not hold up the 10 ms timers.
  p->renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  if (!p->renderer_) {
    error = SdlError("cannot draw into the window");
    return nullptr;
  }
  if (part) {
    p->part_ = *part;
  } else {
    int width = 0, height = 0;
    // The renderer's output is measured in pixels, which can differ from the window's size on a
    // high-density display.
    if (SDL_GetRendererOutputSize(p->renderer_.get(), &width, &height) != 0) {
      error = SdlError("cannot read the window's size");
      return nullptr;
    }
    p->part_ = {0, 0, width, height};
  }
  if (p->part_.Empty()) {
    error = "sdl: the window has no size";
    return nullptr;
  }
  if (!p->MakeTexture(error)) return nullptr;
  return p;
}

std::string TextureOutput::Name() const {
  SDL_RendererInfo info{};
  // The zeroed info keeps the name null if the query fails, which gives "gl (?)".
  SDL_GetRendererInfo(renderer_.get(), &info);
  return std::string("gl (") + (info.name != nullptr ? info.name : "?") + ")";
}

bool TextureOutput::MakeTexture(std::string& error) {
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, Width(), Height()));
  if (!texture_) {
    error = SdlError("cannot make the screen texture");
    return false;
  }
  // Start black, so that a first partial show has nothing undefined.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
    // The pitch is the byte length of a row as SDL lays it out, padding included, so it is used
    // instead of the width.
    std::memset(pixels, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(Height()));
    SDL_UnlockTexture(texture_.get());
  }
  return true;
}

bool TextureOutput::Place(const Rect& part) {
  // An empty part is refused before anything changes, leaving the old part and texture in place.
  if (part.Empty()) return false;
  part_ = part;
  std::string ignored;
  return MakeTexture(ignored);
}

bool TextureOutput::Reset() {
  std::string ignored;
  return MakeTexture(ignored);
}

void TextureOutput::Take(const Surface& screen, const Rect& r) {
  // The target is relative to the part, the source to the screen: with a part starting at x 1920,
  // a rectangle at 2000 lands at 80 in the texture but is read from column 2000. The rectangle
  // must lie within the part.
  const SDL_Rect rect{r.left - part_.left, r.top - part_.top, r.Width(), r.Height()};
  // The pitch spans a full screen row, so SDL steps to the same column one row down however narrow
  // the rectangle is.
  const int pitch = screen.Width() * static_cast<int>(sizeof(Pixel));
  SDL_UpdateTexture(texture_.get(), &rect, screen.Row(r.top) + r.left, pitch);
}

void TextureOutput::Show(std::span<const Rect>) {
  // Stretched over the window, should its size in pixels have changed since.
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
}

}  // namespace drune::platform

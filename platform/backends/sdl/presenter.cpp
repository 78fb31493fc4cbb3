#include "backends/sdl/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace drune::platform {

namespace {

std::string SdlError(const char* what) {
  std::string text = std::string("sdl: ") + what + ": " + SDL_GetError();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

void SdlPresenter::RendererDeleter::operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
void SdlPresenter::TextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

SdlPresenter::~SdlPresenter() = default;

std::unique_ptr<SdlPresenter> SdlPresenter::Create(SDL_Window* window, std::string& error) {
  std::unique_ptr<SdlPresenter> p(new SdlPresenter());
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

bool SdlPresenter::MakeTexture(std::string& error) {
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, width_, height_));
  if (!texture_) {
    error = SdlError("cannot make the screen texture");
    return false;
  }
  // Start black, so that a first partial Present shows nothing undefined.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
    std::memset(pixels, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height_));
    SDL_UnlockTexture(texture_.get());
  }
  pending_ = true;
  return true;
}

void SdlPresenter::DeviceReset() {
  std::string ignored;
  if (MakeTexture(ignored)) needFull_ = true;
}

void SdlPresenter::Present(const Surface& screen, std::span<const Rect> changed,
                           std::uint32_t now) {
  const Rect all = screen.Bounds().Intersect({0, 0, width_, height_});
  auto upload = [&](const Rect& area) {
    const Rect r = area.Intersect(all);
    if (r.Empty()) return;
    const SDL_Rect rect{r.left, r.top, r.Width(), r.Height()};
    const int pitch = screen.Width() * static_cast<int>(sizeof(Pixel));
    SDL_UpdateTexture(texture_.get(), &rect, screen.Row(r.top) + r.left, pitch);
    pending_ = true;
  };
  if (needFull_) {
    upload(all);
    needFull_ = false;
  } else {
    for (const Rect& r : changed) upload(r);
  }
  Show(now, false);
}

void SdlPresenter::Show(std::uint32_t now, bool force) {
  if (!pending_) return;
  if (!force && shown_ && now - lastShown_ < kIntervalMs) return;
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
  pending_ = false;
  shown_ = true;
  lastShown_ = now;
}

}  // namespace drune::platform

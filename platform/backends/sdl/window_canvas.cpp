/*
 * Blits the changed parts of the screen into SDL's window surface, then puts just those rectangles
 * on the display. The surface is asked for again on each draw because SDL invalidates it when the
 * window is resized.
 */
#include "backends/sdl/window_canvas.h"

#include <SDL.h>

#include <vector>


namespace drune::platform {

SdlSurfaceCanvas::SdlSurfaceCanvas(SDL_Window* window) : window_(window) {
  if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) SDL_FillRect(surface, nullptr, 0);
}

void SdlSurfaceCanvas::Draw(const Surface& screen, const Rect& rect, std::span<const Rect> areas) {
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (target == nullptr) return;
  // Wraps the screen's pixels without copying them. They are only a blit source, and
  // SDL_FreeSurface leaves memory it was handed alone.
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<Pixel*>(screen.Data()), screen.Width(), screen.Height(), 32,
      screen.Width() * static_cast<int>(sizeof(Pixel)), SDL_PIXELFORMAT_RGB888);
  if (from == nullptr) return;
  std::vector<SDL_Rect> updated;
  updated.reserve(areas.size());
  for (const Rect& area : areas) {
    const Rect r = area.Intersect(rect).Intersect(screen.Bounds());
    if (r.Empty()) continue;
    SDL_Rect src{r.left, r.top, r.Width(), r.Height()};
    // With rect.left at 100, an area starting at screen x 130 lands at window x 30.
    SDL_Rect dst{r.left - rect.left, r.top - rect.top, r.Width(), r.Height()};
    SDL_BlitSurface(from, &src, target, &dst);
    updated.push_back(dst);
  }
  SDL_FreeSurface(from);
  if (!updated.empty())
    SDL_UpdateWindowSurfaceRects(window_, updated.data(), static_cast<int>(updated.size()));
}

}  // namespace drune::platform

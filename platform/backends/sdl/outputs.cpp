/*
 * Chooses how a window's pictures reach the display and how far apart shows are spaced. A single
 * window can use X11 shared memory or a texture, while several windows get one texture output
 * each, joined in a SplitOutput. When no output can be made the result is null, and the error
 * string carries the reason.
 */
#include "backends/sdl/outputs.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "backends/present/presenter.h"
#include "backends/sdl/texture_output.h"
#include "backends/sdl/native_window.h"
#include "backends/x11/x11_shm_output.h"

namespace drune::platform {

namespace {

std::unique_ptr<PresentOutput> ShmOutput(SDL_Window* window, std::string& error) {
  const std::optional<X11Window> x11 = X11WindowOf(window);
  if (!x11) {
    error = "sdl: shared-memory presents need the X11 video driver";
    return nullptr;
  }
  return X11ShmOutput::Over(x11->display, x11->window, error);
}

}  // namespace

std::uint32_t RefreshInterval(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  // An unknown rate is 0 in SDL, so this test also guards the division below; 60 Hz gives 16 ms
  // and 144 Hz gives 6.
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate < 24)
    return Presenter::kIntervalMs;
  return static_cast<std::uint32_t>(1000 / mode.refresh_rate);
}

std::optional<PresentPath> ParsePresentPath(const char* value) {
  // Unset and empty count as auto; other spellings must match exactly, and an unknown one gives
  // nothing, distinct from Auto.
  if (value == nullptr || *value == '\0' || std::strcmp(value, "auto") == 0) return PresentPath::Auto;
  if (std::strcmp(value, "shm") == 0) return PresentPath::Shm;
  if (std::strcmp(value, "gl") == 0) return PresentPath::Gl;
  return std::nullopt;
}

std::unique_ptr<PresentOutput> MakeSdlOutput(SDL_Window* window, PresentPath path,
                                             std::string& error) {
  std::unique_ptr<PresentOutput> output;
  const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  if (path == PresentPath::Shm || (path == PresentPath::Auto && x11)) {
    output = ShmOutput(window, error);
    // Only an explicit request for shared memory fails here; Auto goes on to the texture.
    if (!output && path == PresentPath::Shm) return nullptr;
  }
  if (!output) {
    // Drops the message of a failed shared-memory try, which the texture output may still make
    // good.
    error.clear();
    output = TextureOutput::Create(window, std::nullopt, error);
  }
  return output;
}

std::unique_ptr<SplitOutput> MakeSdlOutput(std::span<const WindowPart> parts, PresentPath path,
                                           std::string& error) {
  if (parts.empty()) {
    error = "sdl: no window to show the screen in";
    return nullptr;
  }
  // Auto does not try shared memory here and goes straight to textures.
  if (path == PresentPath::Shm) {
    error = "sdl: shared-memory presents over several windows need the X11 video driver";
    return nullptr;
  }
  std::vector<std::unique_ptr<PartOutput>> outputs;
  for (const WindowPart& part : parts) {
    std::unique_ptr<TextureOutput> output = TextureOutput::Create(part.window, part.area, error);
    // One failure gives up the whole set; the outputs already made are destroyed with the vector.
    if (!output) return nullptr;
    outputs.push_back(std::move(output));
  }
  return std::make_unique<SplitOutput>(std::move(outputs));
}

}  // namespace drune::platform

// The output of an SDL window that suits its video driver, and the pace of
// its display, for the backend's presenter.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "backends/present/present_output.h"
#include "backends/sdl/split_output.h"

struct SDL_Window;

namespace drune::platform {

// Which output: the best the video driver has (shared memory on X11, else the
// renderer), or one named (DRUNE_PRESENT=shm or gl).
enum class PresentPath { Auto, Shm, Gl };

// DRUNE_PRESENT's value as a path; none for a value that names none.
std::optional<PresentPath> ParsePresentPath(const char* value);

// One refresh of the window's display, in milliseconds (the presenter's
// default when the display does not say).
std::uint32_t RefreshInterval(SDL_Window* window);

// Null and a one-line message when the window cannot be drawn into.
std::unique_ptr<PresentOutput> MakeSdlOutput(SDL_Window* window, PresentPath path,
                                             std::string& error);

// A window and the part of the screen it shows, in screen pixels.
struct WindowPart {
  SDL_Window* window = nullptr;
  Rect area;
};

// The output of one screen over several windows, each showing its part
// through SDL's renderer (the first window's display sets the pace). Null
// and a one-line message when a window cannot be drawn into, or for a path
// these windows cannot take.
std::unique_ptr<SplitOutput> MakeSdlOutput(std::span<const WindowPart> parts, PresentPath path,
                                           std::string& error);

}  // namespace drune::platform

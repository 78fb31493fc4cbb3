// The presenter of an SDL window, with the output that suits its video driver.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backends/present/presenter.h"

struct SDL_Window;

namespace drune::platform {

// Which output: the best the video driver has (shared memory on X11, else the
// renderer), or one named (DRUNE_PRESENT=shm or gl).
enum class PresentPath { Auto, Shm, Gl };

// DRUNE_PRESENT's value as a path; none for a value that names none.
std::optional<PresentPath> ParsePresentPath(const char* value);

// Null and a one-line message when the window cannot be drawn into.
std::unique_ptr<Presenter> MakeSdlPresenter(SDL_Window* window, PresentPath path,
                                            std::string& error);

}  // namespace drune::platform

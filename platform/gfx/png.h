// Screenshots: the screen as an 8-bit RGB PNG file, and the reader the tests
// use to look at them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "gfx/surface.h"

namespace drune::platform {

// Writes `image` to `path` (through a temporary file beside it, renamed over
// the target, so a failed write leaves no half file). False with `error` set
// when it cannot.
bool WritePng(const Surface& image, const std::filesystem::path& path, std::string& error);

// Reads any PNG into XRGB (alpha dropped). Nothing with `error` set when it cannot.
std::optional<Surface> ReadPng(const std::filesystem::path& path, std::string& error);

}  // namespace drune::platform

// Screenshots: the screen as an 8-bit RGB PNG file, and the reader the tests
// use to look at them.
#pragma once

#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gfx/surface.h"

namespace drune::platform {

// Writes `image` to `path` as WriteOutputFile does: a regular file is replaced
// atomically (a failed write leaves no half file), a FIFO or device is written
// into. False with `error` (the reason) when it cannot.
bool WritePng(const Surface& image, const std::filesystem::path& path, std::string& error);

// The same for 8-bit RGB (or RGBA) bytes, `width` by `height`, rows back to back.
bool WritePngBytes(std::span<const std::uint8_t> bytes, int width, int height, bool alpha,
                   const std::filesystem::path& path, std::string& error);

// Reads any PNG into XRGB (alpha dropped). Nothing with `error` set when it cannot.
std::optional<Surface> ReadPng(const std::filesystem::path& path, std::string& error);

}  // namespace drune::platform

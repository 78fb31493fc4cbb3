// Decoders for the module's artwork: device-independent bitmap files and
// icon files, into 32-bit XRGB. Malformed data gives std::nullopt; nothing is
// read outside the given bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gfx/icon.h"
#include "gfx/surface.h"

namespace drune::platform {

// Largest picture the decoders accept, in pixels (edges are 16-bit anyway).
inline constexpr std::int64_t kMaxDecodedPixels = std::int64_t{1} << 26;

// A bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER (or a larger header),
// colour table and uncompressed 1-, 4- or 8-bit rows, bottom-up (or top-down
// for a negative height).
std::optional<Surface> DecodeDib(std::span<const std::uint8_t> file);


// An icon file: the 32 x 32 16-colour entry when there is one, else the
// first entry; 1-, 4- or 8-bit with its AND mask.
std::optional<IconImage> DecodeIcon(std::span<const std::uint8_t> file);

}  // namespace drune::platform

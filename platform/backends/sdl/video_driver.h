// Opening SDL's video on a real display: the drivers that show something on a
// screen (x11, kmsdrm), never SDL's invisible ones (offscreen, dummy)
// unless one is asked for by name.
#pragma once

#include <optional>
#include <string>

#include "core/display_names.h"

namespace drune::platform {

// SDL's video initialised on the first real driver that opens (or on `named`
// only); false with a one-line message naming the display tried when none does.
bool OpenVideo(const std::optional<std::string>& named, const DisplayNames& displays,
               std::string& error);

}  // namespace drune::platform

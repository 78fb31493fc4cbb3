// The artwork files of resources/art, embedded at build time.
#pragma once

#include <span>

#include "drune/module.h"

namespace drune {

std::span<const BinaryResource> EmbeddedBitmaps();
std::span<const BinaryResource> EmbeddedIcons();

}  // namespace drune

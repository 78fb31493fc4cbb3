// The window dump: one line a window, top-level windows from the top of the
// z-order down, each followed by its children; then the cursor and the count
// of live GDI objects.
#pragma once

#include <string>

#include "gdi/gdi.h"
#include "user/activation.h"
#include "user/cursor.h"
#include "user/window_tree.h"

namespace drune::platform {

std::string DumpWindows(const WindowTree& tree, const Activation& activation, const Cursor& cursor,
                        const Gdi& gdi);

}  // namespace drune::platform

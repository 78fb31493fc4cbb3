// The desktop's own density for text on X11: the Xft.dpi resource a desktop
// puts in the server's resource database (xrdb), which SDL does not read.
#pragma once

#include <optional>
#include <string_view>

struct _XDisplay;

namespace drune::platform {

// Xft.dpi of the resources the connection read when it opened; nothing when
// absent or unreadable.
std::optional<int> XftDpi(_XDisplay* display);
// Xft.dpi in an X resource string ("Xft.dpi:\t144\n..."); nothing when absent or unreadable.
std::optional<int> XftDpiIn(std::string_view resources);

}  // namespace drune::platform

// The displays the environment names, read once by the host (an unset
// variable is empty) and handed to the backends that connect to them.
// (libwayland, Xlib and SDL may read the same variables themselves.)
#pragma once

#include <string>

namespace drune::platform {

struct DisplayNames {
  std::string x11;         // DISPLAY
  std::string wayland;     // WAYLAND_DISPLAY
  std::string runtimeDir;  // XDG_RUNTIME_DIR: where a Wayland socket's name is looked up
};

}  // namespace drune::platform

// Whether an X display opens, asked of Xlib itself: the host's own word on a
// display another library (SDL) could not use.
#pragma once

#include <string>

namespace drune::host {

bool XDisplayOpens(const std::string& name);

}  // namespace drune::host

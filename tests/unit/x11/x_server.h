// What the X helpers' tests share: the displays their private Xvfbs start
// on, and a test connection of their own (support/x_connection.h).
#pragma once

#include <ostream>

#include "gfx/geometry.h"
#include "support/x_connection.h"

namespace drune::platform {

// Apart from other test programs' displays.
inline constexpr int kX11FirstDisplay = 231;
inline constexpr int kX11LastDisplay = 250;

using testing::Within;
using testing::XConnection;

inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

}  // namespace drune::platform

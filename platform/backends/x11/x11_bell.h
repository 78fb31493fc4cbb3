// The X display's bell, at the volume its user set (SDL has no bell).
#pragma once

struct _XDisplay;

namespace drune::platform {

void RingX11Bell(_XDisplay* display);

}  // namespace drune::platform

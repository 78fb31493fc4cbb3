// A window's names in every property a window manager or a panel reads them
// from: _NET_WM_NAME and _NET_WM_ICON_NAME in UTF-8, WM_NAME and WM_ICON_NAME
// in Latin-1. SDL's X11 driver converts a title to the C locale's set
// instead, losing what that set lacks.
#pragma once

#include <string_view>

struct _XDisplay;

namespace drune::platform {

void SetX11WindowNames(_XDisplay* display, unsigned long window, std::string_view utf8,
                       std::string_view latin1);

}  // namespace drune::platform

// STATIC: text (word-wrapped, line feeds, '&' mnemonics) or an icon, which
// takes the icon's size.
#pragma once

#include "user/control_services.h"

namespace drune::platform {

ControlClass StaticClass();

}  // namespace drune::platform

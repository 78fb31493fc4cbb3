// BUTTON: push buttons, default push buttons and check boxes (automatic or
// not). Space or a click clicks it: an automatic check box flips its own
// check first, then the parent gets BN_CLICKED.
#pragma once

#include "user/control_services.h"

namespace drune::platform {

ControlClass ButtonClass();

}  // namespace drune::platform

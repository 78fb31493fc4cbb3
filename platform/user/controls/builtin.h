// The built-in control classes, in the order they are registered.
#pragma once

#include <array>

#include "user/control_services.h"
#include "user/controls/button.h"
#include "user/controls/edit.h"
#include "user/controls/static.h"

namespace drune::platform {

inline std::array<ControlClass, 3> BuiltinControls() {
  return {ButtonClass(), EditClass(), StaticClass()};
}

}  // namespace drune::platform

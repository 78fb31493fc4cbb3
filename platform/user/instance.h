// The module's instance handles as the platform hands them out.
#pragma once

#include "drune/win16.h"

namespace drune::platform {

inline constexpr HINSTANCE kModuleInstance = 0x0100;
// What WinMain is told when another start of the module is running.
inline constexpr HINSTANCE kPreviousInstance = 0x00F0;

}  // namespace drune::platform

// What an SDL key means to the platform.
#pragma once

#include <cstdint>

namespace drune::platform {

// The virtual key and the Windows-1252 character it types on a US layout (0
// for none) of an SDL key (keycode, modifier mask).
struct SdlKey {
  std::uint16_t vk = 0;
  std::uint8_t ch = 0;
  friend bool operator==(const SdlKey&, const SdlKey&) = default;
};
SdlKey MapSdlKey(std::int32_t keycode, std::uint16_t mods);

}  // namespace drune::platform

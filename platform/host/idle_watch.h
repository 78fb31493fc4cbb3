// The idle watch (drune --idle): waits until the X display has had no input
// for the delay, runs the saver as a child process, and waits again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/options.h"

namespace drune::host {

// When the desktop settings start the saver: WIN.INI in the Windows
// directory, section [windows], ScreenSaveActive (0: never) and
// ScreenSaveTimeOut (seconds), read with the profile rules of CONTROL.INI.
struct IdleSettings {
  bool active = true;
  std::uint32_t timeoutSeconds = 0;
  friend bool operator==(const IdleSettings&, const IdleSettings&) = default;
};

// A missing file or key leaves the saver on, after this delay; so does a
// timeout of 0 (or one that is not a number), which cannot mean "at once".
constexpr std::uint32_t kDefaultIdleSeconds = 120;

IdleSettings ReadIdleSettings(const std::filesystem::path& windir);

// The argument vector of one saver run (without the program): the host
// options that make sense for it, then "--" and "/s".
std::vector<std::string> SaverArguments(const HostOptions& options);

// Runs the watch until SIGTERM, SIGINT or SIGHUP (status 0); 4 when the X
// display cannot be opened or has no screen-saver extension.
int RunIdleWatch(const HostOptions& options);

}  // namespace drune::host

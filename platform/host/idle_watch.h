// The idle watch (drune --idle): waits until the display has had no input for
// the delay, runs the saver as a child process, and waits again. Under a
// Wayland compositor the compositor tells the idle time (ext-idle-notify-v1);
// else the X server does (MIT screen-saver extension): IdleWatchDisplay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/backend_table.h"
#include "host/environment.h"
#include "host/host.h"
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

// The longest notification timeout asked of a compositor, in ms: wlroots
// keeps it in an int.
constexpr std::uint32_t kMaxIdleMs = 0x7fffffff;

// The delay in ms, for the compositor's notification.
std::uint32_t IdleMilliseconds(std::uint32_t seconds);

// The argument vector of one saver run (without the program): the backend
// (SaverBackend), the host options that make sense for it, then "--" and "/s".
std::vector<std::string> SaverArguments(const HostOptions& options,
                                        SaverDisplay display = SaverDisplay::X);

// Runs the watch until SIGTERM, SIGINT or SIGHUP (status 0, and the signal,
// which the program then dies of); 4 when the display cannot be used (none,
// no X display or no screen-saver extension; no Wayland compositor, or one
// without idle notification) or the connection to it is lost.
RunEnd RunIdleWatch(const HostOptions& options, const HostEnvironment& env);

}  // namespace drune::host

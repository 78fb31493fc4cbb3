// What the host takes from its environment, read once when it starts; the
// rest of the host is handed these values and reads no variable itself.
#pragma once

#include <optional>
#include <string>

#include "core/display_names.h"

namespace drune::host {

// An unset variable is none; a set one is its text, empty included.
struct HostEnvironment {
  std::optional<std::string> display;                            // DISPLAY: the X display
  std::optional<std::string> waylandDisplay;                     // WAYLAND_DISPLAY
  std::optional<std::string> xdgConfigHome;                      // the Windows directory's parent
  std::optional<std::string> home;                               // ... without XDG_CONFIG_HOME
  std::optional<std::string> xscreensaverWindow = std::nullopt;  // the daemon's window, for -root
  std::optional<std::string> xdgRuntimeDir = std::nullopt;       // the instance lock's second place
  std::optional<std::string> drunePresent = std::nullopt;        // how frames reach the display
  std::optional<std::string> xdgSessionId = std::nullopt;        // logind's session
  std::optional<std::string> notifySocket = std::nullopt;        // where to say the lock is in place

  static HostEnvironment FromProcess();

  // The displays, for the backends that connect (unset ones empty).
  platform::DisplayNames Displays() const;

  // DISPLAY, WAYLAND_DISPLAY set and not empty.
  bool HasX() const;
  bool HasWayland() const;
  // Why neither display is there, each variable called unset or empty as it
  // is: "DISPLAY and WAYLAND_DISPLAY are unset", "DISPLAY is empty and
  // WAYLAND_DISPLAY is unset", ...
  std::string NoDisplayReason() const;
};

}  // namespace drune::host

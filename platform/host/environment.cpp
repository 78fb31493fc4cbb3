/*
 * Copies the environment variables into optional strings, so that messages can tell an unset
 * display variable from an empty one, though neither counts as a display.
 */
#include "host/environment.h"

#include <cstdlib>

namespace drune::host {

namespace {

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

bool Set(const std::optional<std::string>& v) { return v.has_value() && !v->empty(); }

// Only for a variable that Set rejects: any value, even ":0", would come out as "empty".
const char* State(const std::optional<std::string>& v) { return v ? "empty" : "unset"; }

}  // namespace

HostEnvironment HostEnvironment::FromProcess() {
  // The values fill the fields by position, so this order must match the struct's; a swap of two
  // would still compile.
  return {Env("DISPLAY"),         Env("WAYLAND_DISPLAY"), Env("XDG_CONFIG_HOME"),
          Env("HOME"),            Env("XSCREENSAVER_WINDOW"), Env("XDG_RUNTIME_DIR"),
          Env("DRUNE_PRESENT"),   Env("XDG_SESSION_ID"),  Env("NOTIFY_SOCKET")};
}

bool HostEnvironment::HasX() const { return Set(display); }

bool HostEnvironment::HasWayland() const { return Set(waylandDisplay); }

std::string HostEnvironment::NoDisplayReason() const {
  const std::string x = State(display), wayland = State(waylandDisplay);
  if (x == wayland) return "DISPLAY and WAYLAND_DISPLAY are " + x;
  return "DISPLAY is " + x + " and WAYLAND_DISPLAY is " + wayland;
}

platform::DisplayNames HostEnvironment::Displays() const {
  return {display.value_or(""), waylandDisplay.value_or(""), xdgRuntimeDir.value_or("")};
}

}  // namespace drune::host

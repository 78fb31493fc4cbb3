// The idle watch (drune --idle): waits until the session has had no input
// for the delay, runs the saver as a child process, and waits again. Its idle
// source is the first of IdleSources (backend_table.h) that answers: a
// Wayland compositor's ext-idle-notify-v1, GNOME's IdleMonitor, or the X
// server's idle time. Beside it the watch is the session's locker through
// logind: the session's Lock starts the saver as a lock at once, and a sleep
// is held off (a delay inhibitor) until a lock covers every output. On X it
// serves org.freedesktop.ScreenSaver, through which programs hold it off.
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

// Why a saver runs: the delay passed (with the watch's --lock and
// --lock-after, if given), or the session asked for a lock or is about to
// sleep (always --lock, and no time in which input ends it without one).
enum class SaverRun { Idle, Lock };

// The argument vector of one saver run (without the program): the backend
// (SaverBackend), the host options that make sense for it, then "--" and "/s".
std::vector<std::string> SaverArguments(const HostOptions& options,
                                        SaverDisplay display = SaverDisplay::X,
                                        SaverRun run = SaverRun::Idle);

// Runs the watch until SIGTERM, SIGINT or SIGHUP (status 0, and the signal,
// which the program then dies of); 4 when the display cannot be used (none,
// no X display or no screen-saver extension; no Wayland compositor, or one
// with neither idle notification nor GNOME's IdleMonitor) or the connection
// to it is lost; 2 for --lock where PAM cannot serve. Without logind or a
// session bus one line says so and the watch goes on without them.
RunEnd RunIdleWatch(const HostOptions& options, const HostEnvironment& env);

}  // namespace drune::host

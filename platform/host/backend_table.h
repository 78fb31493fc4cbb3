// Which backend a run gets and how it is made: one table (backend_table.cpp),
// its rows in the order they are tried, the first that applies the run's. The
// idle watch's choices (what it watches, what its savers run on) are here too.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "core/backend.h"
#include "core/trace.h"
#include "host/environment.h"
#include "host/options.h"

namespace drune::host {

// The row the options come to, or a usage error (one line, without "drune: ")
// when that row refuses them.
struct BackendChoice {
  BackendKind kind = BackendKind::Headless;
  std::string error = {};
  std::optional<std::string> note = std::nullopt;  // a line for standard error, without "drune: "
};
BackendChoice ChooseBackend(const HostOptions& options, const HostEnvironment& env);

// The backends --backend names: headless, sdl, wayland.
std::optional<BackendKind> BackendNamed(std::string_view name);
std::string_view BackendName(BackendKind kind);

// What making the run's backend needs of the run.
struct BackendSetup {
  const HostOptions& options;
  const HostEnvironment& env;
  platform::Trace& trace;
  bool otherInstance = false;  // another drune runs on the Windows directory
  // Headless: the script's next command (unset: no script), and the host's
  // part in its commands.
  std::function<std::optional<platform::script::Command>()> script = {};
  platform::HeadlessCallbacks callbacks = {};
  // Whether the saver asks for a password now, counted from the run's start.
  std::function<bool()> guarded = {};
  // Called once the saver covers every output (and holds the input): the
  // session's lock is in place (where the saver can lock it).
  std::function<void()> covered = {};
  // A Wayland saver that cannot lock: called when its windows lose the
  // compositor's activation.
  std::function<void()> deactivated = {};
};

// The backend, or none, its line said, and the status the run ends with.
struct MadeBackend {
  std::unique_ptr<platform::Backend> backend;
  int status = 0;  // when there is none
  // The saver on a Wayland compositor that cannot lock the session: it covers
  // every output full screen, and the desktop's own lock is the host's to ask for.
  bool unlocked = false;
};
// Makes the backend of options.backend, by its row.
MadeBackend MakeBackend(BackendSetup& setup);

// What each saver the idle watch runs is on: the X display through SDL; a
// Wayland compositor's session lock; or a Wayland compositor that cannot
// lock (the saver full screen there).
enum class SaverDisplay { X, WaylandLock, WaylandWithoutLock };
BackendKind SaverBackend(SaverDisplay display, const HostOptions& options);

// The idle watch makes no backend: its idle source tells it when the session
// has had no input for the delay, and it runs the saver as a child process.
enum class IdleSource {
  WaylandNotify,  // the compositor's ext-idle-notify-v1 (sway, KDE)
  MutterMonitor,  // GNOME's org.gnome.Mutter.IdleMonitor, where mutter offers no idle notification
  XServer,        // the X server's idle time (MIT screen-saver extension)
};
struct IdleSourceRow {
  IdleSource source;
  // Where its savers run, told whether the compositor can lock.
  SaverDisplay (*savers)(bool canLock);
  // Programs hold the saver off through org.freedesktop.ScreenSaver, which
  // the watch serves (a Wayland compositor has idle inhibitors of its own).
  bool servesScreenSaver;
};
// The sources for the displays the environment names, in the order they are
// tried: the first that answers is the watch's. None: no display at all.
std::vector<IdleSourceRow> IdleSources(const HostEnvironment& env);

}  // namespace drune::host

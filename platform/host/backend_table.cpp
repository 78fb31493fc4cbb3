#include "host/backend_table.h"

#include <cstdio>
#include <utility>

#include "backends/sdl/outputs.h"
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/sdl_desktop.h"
#include "backends/wayland/desktop_backend.h"
#include "backends/wayland/wayland_backend.h"
#include "backends/x11/x11_display.h"
#include "backends/x11/xwindow_backend.h"
#include "core/exit_status.h"
#include "text/quote.h"

namespace drune::host {

namespace {

using platform::kExitNoDisplay;

void Say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::string Quote(std::string_view s) { return platform::QuotedForMessage(s); }

// A script and virtual time need the headless backend.
bool WantsHeadless(const HostOptions& o) { return o.script || o.maxMs; }

void NeedsNoScript(const HostOptions& o, BackendChoice& c) {
  if (!WantsHeadless(o)) return;
  c.error = std::string(o.script ? "--script" : "--max-ms") + " needs the headless backend";
}

// How frames reach an SDL display: DRUNE_PRESENT's choice (unset or empty:
// the video driver's best); none, with the backend's words, for a value that
// names none.
std::optional<platform::PresentPath> Present(const HostEnvironment& env, std::string& error) {
  const std::optional<platform::PresentPath> path =
      platform::ParsePresentPath(env.drunePresent ? env.drunePresent->c_str() : nullptr);
  if (!path) {
    error = "sdl: bad DRUNE_PRESENT " + Quote(*env.drunePresent) + ": expected auto, shm or gl";
  }
  return path;
}

// A backend that cannot be had for the reason `error` says.
MadeBackend Refused(const std::string& error) {
  Say("drune: " + error);
  return {nullptr, kExitNoDisplay};
}

// An SDL backend, or its failure said. On an X display that does not open at
// all, the display's name and that is what matters, not SDL's words for its
// drivers.
MadeBackend OnSdl(const BackendSetup& s, std::unique_ptr<platform::Backend> backend,
                  const std::string& error) {
  if (backend) return {std::move(backend)};
  const HostEnvironment& env = s.env;
  const bool onX = env.HasX() && !env.HasWayland() &&
                   (!s.options.videoDriver || *s.options.videoDriver == "x11");
  if (onX && !platform::X11DisplayOpens(*env.display)) {
    return Refused("cannot open display " + Quote(*env.display) + ": no X server answers there");
  }
  return Refused(error);
}

// The saver full screen over every monitor, or in a --screen window.
MadeBackend SaverOnSdl(BackendSetup& s) {
  const HostOptions& o = s.options;
  std::string error;
  platform::SdlOptions sdl;
  if (o.screen) sdl.windowSize = std::make_pair(o.screen->width, o.screen->height);
  const std::optional<platform::PresentPath> present = Present(s.env, error);
  if (!present) return Refused(error);
  sdl.present = *present;
  sdl.displays = s.env.Displays();
  sdl.videoDriver = o.videoDriver;
  sdl.covered = s.covered;
  sdl.protectedNow = s.guarded;
  return OnSdl(s, platform::SdlBackend::Create(sdl, error), error);
}

MadeBackend MakeSdl(BackendSetup& s) {
  const HostOptions& o = s.options;
  if (o.screen || IsSaverCommand(o.command)) return SaverOnSdl(s);
  // Configuration on a desktop: the dialogs as windows of their own.
  std::string error;
  const std::optional<platform::PresentPath> present = Present(s.env, error);
  if (!present) return Refused(error);
  platform::SdlDesktopOptions desktop;
  desktop.videoDriver = o.videoDriver;
  desktop.present = *present;
  desktop.displays = s.env.Displays();
  return OnSdl(s, platform::SdlDesktopBackend::Create(desktop, error), error);
}

// Configuration on a Wayland desktop: the dialogs as windows of our own.
MadeBackend WaylandDesktop(BackendSetup& s) {
  std::string error;
  platform::WaylandDesktopOptions desktop;
  desktop.displays = s.env.Displays();
  std::unique_ptr<platform::Backend> backend = platform::WaylandDesktopBackend::Create(desktop, error);
  if (!backend) return Refused(error);
  return {std::move(backend)};
}

MadeBackend MakeWayland(BackendSetup& s) {
  const HostOptions& o = s.options;
  if (!IsSaverCommand(o.command)) return WaylandDesktop(s);
  if (s.otherInstance) {
    // The module starts no second saver; a lock taken for it could only be
    // let go without the password.
    Say("drune: another drune runs on the Windows directory " + Quote(o.windir.string()) +
        ", so the saver does not start and the session is not locked");
    return {nullptr, platform::kExitOk};
  }
  std::string error;
  platform::WaylandOptions wayland;
  wayland.displays = s.env.Displays();
  wayland.covered = s.covered;
  wayland.deactivated = s.deactivated;
  std::unique_ptr<platform::WaylandBackend> saver =
      platform::WaylandBackend::Create(wayland, error);
  if (!saver) return Refused(error);
  // Full screen, what guards the session is the host's to say.
  const bool unlocked = saver->FullScreen();
  if (!unlocked) s.trace.Event("locked", "outputs=" + std::to_string(saver->Outputs()));
  return {std::move(saver), 0, unlocked};
}

MadeBackend MakeWindow(BackendSetup& s) {
  std::string error;
  std::unique_ptr<platform::Backend> backend =
      platform::XWindowBackend::Create(platform::XWindowOptions{s.options.windowId}, error);
  if (!backend) return Refused(error);
  return {std::move(backend)};
}

MadeBackend MakeHeadless(BackendSetup& s) {
  const HostOptions& o = s.options;
  platform::HeadlessConfig config;
  if (o.screen) {
    config.width = o.screen->width;
    config.height = o.screen->height;
  }
  config.script = std::move(s.script);
  config.maxMs = o.maxMs;
  if (o.cursor) config.cursor = platform::Point{o.cursor->x, o.cursor->y};
  return {std::make_unique<platform::HeadlessBackend>(std::move(config), std::move(s.callbacks))};
}

struct BackendRow {
  BackendKind kind;
  std::string_view name;  // as --backend names it; empty: never named
  bool (*applies)(const HostOptions&, const HostEnvironment&);
  // Where the row refuses the options: the usage error (or a note) in the choice.
  void (*check)(const HostOptions&, const HostEnvironment&, BackendChoice&);
  MadeBackend (*make)(BackendSetup&);
};

const BackendRow kBackendTable[] = {
    // A saver daemon's window (-root, --window-id), drawn into over Xlib at
    // its size; what goes with it the options judge.
    {BackendKind::Window, "",
     [](const HostOptions& o, const HostEnvironment&) { return o.root || o.windowId.has_value(); },
     [](const HostOptions&, const HostEnvironment&, BackendChoice&) {}, MakeWindow},
    // Named; or a script or virtual time asked for; or no display at all,
    // which only a run that ends by itself may go without.
    {BackendKind::Headless, "headless",
     [](const HostOptions& o, const HostEnvironment& env) {
       if (o.named) return *o.named == BackendKind::Headless;
       return WantsHeadless(o) || (!env.HasX() && !env.HasWayland());
     },
     [](const HostOptions& o, const HostEnvironment& env, BackendChoice& c) {
       if (o.named || env.HasX() || env.HasWayland() || o.help || o.version) return;
       const std::string why = env.NoDisplayReason();
       if (!WantsHeadless(o)) {
         c.error = "no display found (" + why + "); --headless --max-ms=N runs it without one";
       } else {
         c.note = "no display (" + why + "): running headless";
       }
     },
     MakeHeadless},
    // Named; or under a Wayland compositor, even where XWayland offers an X
    // display too (X grabs hold nothing there), unless a window (--screen) or
    // a video driver is asked for. The saver as the session's lock; where the
    // compositor cannot lock, full screen, with a line saying what guards the
    // session. The configuration's dialogs as windows of our own.
    {BackendKind::Wayland, "wayland",
     [](const HostOptions& o, const HostEnvironment& env) {
       if (o.named) return *o.named == BackendKind::Wayland;
       return env.HasWayland() && !o.screen && !o.videoDriver;
     },
     [](const HostOptions& o, const HostEnvironment&, BackendChoice& c) {
       NeedsNoScript(o, c);
       if (!c.error.empty() || !o.named) return;
       if (o.screen || o.videoDriver) {
         c.error = std::string("--backend=wayland locks the session on every output; ") +
                   (o.screen ? "--screen" : "--video-driver") + " does not go with it";
       }
     },
     MakeWayland},
    // The rest, on an X display: the saver full screen (or in a --screen
    // window); the configuration's dialogs as windows of their own.
    {BackendKind::Sdl, "sdl", [](const HostOptions&, const HostEnvironment&) { return true; },
     [](const HostOptions& o, const HostEnvironment&, BackendChoice& c) { NeedsNoScript(o, c); },
     MakeSdl},
};

const BackendRow& RowOf(BackendKind kind) {
  for (const BackendRow& row : kBackendTable) {
    if (row.kind == kind) return row;
  }
  return kBackendTable[std::size(kBackendTable) - 1];
}

}  // namespace

BackendChoice ChooseBackend(const HostOptions& o, const HostEnvironment& env) {
  // The idle watch runs on the display; each saver it starts has its own
  // choice (SaverBackend).
  if (o.idle) return {BackendKind::Sdl};
  for (const BackendRow& row : kBackendTable) {
    if (!row.applies(o, env)) continue;
    BackendChoice choice{row.kind};
    row.check(o, env, choice);
    return choice;
  }
  return {BackendKind::Sdl};
}

std::optional<BackendKind> BackendNamed(std::string_view name) {
  for (const BackendRow& row : kBackendTable) {
    if (!row.name.empty() && row.name == name) return row.kind;
  }
  return std::nullopt;
}

std::string_view BackendName(BackendKind kind) { return RowOf(kind).name; }

MadeBackend MakeBackend(BackendSetup& setup) { return RowOf(setup.options.backend).make(setup); }

BackendKind SaverBackend(SaverDisplay display, const HostOptions& options) {
  // A --screen size asks for a window, which the Wayland saver has not.
  return display != SaverDisplay::X && !options.screen ? BackendKind::Wayland : BackendKind::Sdl;
}

namespace {

struct IdleSourceChoice {
  IdleSourceRow row;
  bool (*applies)(const HostEnvironment&);
};

const IdleSourceChoice kIdleSources[] = {
    // A Wayland session is watched through its compositor even where XWayland
    // offers an X display too: X sees no input the compositor keeps to itself.
    {{IdleSource::WaylandNotify,
      [](bool canLock) {
        return canLock ? SaverDisplay::WaylandLock : SaverDisplay::WaylandWithoutLock;
      },
      false},
     [](const HostEnvironment& env) { return env.HasWayland(); }},
    // GNOME: mutter tells its idle time on the session bus instead; it cannot lock.
    {{IdleSource::MutterMonitor, [](bool) { return SaverDisplay::WaylandWithoutLock; }, false},
     [](const HostEnvironment& env) { return env.HasWayland(); }},
    {{IdleSource::XServer, [](bool) { return SaverDisplay::X; }, true},
     [](const HostEnvironment& env) { return env.HasX() && !env.HasWayland(); }},
};

}  // namespace

std::vector<IdleSourceRow> IdleSources(const HostEnvironment& env) {
  std::vector<IdleSourceRow> rows;
  for (const IdleSourceChoice& c : kIdleSources)
    if (c.applies(env)) rows.push_back(c.row);
  return rows;
}

}  // namespace drune::host
